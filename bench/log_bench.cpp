// Speed of the logs: how fast the file logger's worker drains lines to disk, and what one
// LogSystem call costs the main thread (it only formats the line and queues it).
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>

#include "common/clock.h"
#include "common/th_log.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"

namespace portiva {
namespace {

// A typical composed system-log line: 80 characters plus CR LF on disk.
const QString kLine = QStringLiteral("[2024.03.05 07:08:09.123] [Unit 1A2B] CID 1 401 01 003, partition 1, via TCP");
const qint64 kLineBytes = kLine.size() + 2;

void WaitDrained(const TThLog& log) {
  while (log.HasPending()) QThread::usleep(50);
}

void CheckWhole(benchmark::State& state, const QString& file, qint64 lines) {
  if (QFileInfo(file).size() != lines * kLineBytes) state.SkipWithError("lines missing from the file");
}

// A backlog of N lines queued while the worker is held, then released: time until all are on disk.
void BM_DrainBacklog(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  SystemClock clock;
  TThLog log(dir.path() + QStringLiteral("/Log/All msg/"), clock);
  qint64 written = 0;
  for (auto _ : state) {
    log.SetPaused(true);
    for (int i = 0; i < lines; ++i) log.AddDaily(kLine);
    const auto start = std::chrono::steady_clock::now();
    log.SetPaused(false);
    WaitDrained(log);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    written += lines;
  }
  CheckWhole(state, dir.path() + QStringLiteral("/Log/All msg/") +
                        clock.now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"),
             written);
  state.SetItemsProcessed(written);
}
BENCHMARK(BM_DrainBacklog)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sustained load: lines queued as fast as the caller can while the worker writes; time from the
// first line queued until the last is on disk.
void BM_DrainSustained(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  SystemClock clock;
  TThLog log(dir.path() + QStringLiteral("/Log/All msg/"), clock);
  qint64 written = 0;
  for (auto _ : state) {
    for (int i = 0; i < lines; ++i) log.AddDaily(kLine);
    WaitDrained(log);
    written += lines;
  }
  CheckWhole(state, dir.path() + QStringLiteral("/Log/All msg/") +
                        clock.now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"),
             written);
  state.SetItemsProcessed(written);
}
BENCHMARK(BM_DrainSustained)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The main thread's cost of one LogSystem call (no account, nothing connected), while the
// worker drains in the background.
void BM_LogSystemCall(benchmark::State& state) {
  QTemporaryDir dir;
  SystemClock clock;
  NoEventSounds sounds;
  ReceiverLog log(dir.path() + QLatin1Char('/'), clock, sounds, [](int) { return QString(); });
  const QString text = QStringLiteral("[Unit 1A2B] CID 1 401 01 003, partition 1, via TCP");
  for (auto _ : state) log.LogSystem(text, 0x1A2B);
  state.SetItemsProcessed(state.iterations());
  log.WaitUntilWritten();
}
BENCHMARK(BM_LogSystemCall);

// The same with the unit's account log, which queues a second line.
void BM_LogSystemCallWithAccount(benchmark::State& state) {
  QTemporaryDir dir;
  SystemClock clock;
  NoEventSounds sounds;
  ReceiverLog log(dir.path() + QLatin1Char('/'), clock, sounds, [](int) { return QStringLiteral("1234"); });
  const QString text = QStringLiteral("[Unit 1A2B] CID 1 401 01 003, partition 1, via TCP");
  for (auto _ : state) log.LogSystem(text, 0x1A2B);
  state.SetItemsProcessed(state.iterations());
  log.WaitUntilWritten();
}
BENCHMARK(BM_LogSystemCallWithAccount);

}  // namespace
}  // namespace portiva

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
