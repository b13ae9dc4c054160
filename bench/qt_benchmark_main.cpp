// Entry of the benchmarks that need an event loop (timers, sockets): a QCoreApplication around
// Google Benchmark's run.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "common/local_time.h"

int main(int argc, char** argv) {
  portiva::ReadTimeZoneOnce();  // as the programs do
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
