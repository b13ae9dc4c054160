// Speed of the logs: how fast the file logger's worker drains lines to disk (to one file, and spread
// over many account files), and what one LogSystem call costs the main thread (it only formats and queues).
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

#include "common/clock.h"
#include "common/th_log.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"

namespace portiva {
namespace {

// A typical composed system-log line: 80 characters plus CR LF on disk.
const QString kLine = QStringLiteral("[2024.03.05 07:08:09.123] [Unit 1A2B] CID 1 401 01 003, partition 1, via TCP");
const qint64 kLineBytes = kLine.size() + 2;

// Lines queued N at a time for today's file; Arg 0 = 1 holds the worker while they are queued (a
// backlog, timed from its release), 0 lets it write while they are queued (sustained load, timed
// from the first line). Either way the time ends when HasPending is false.
void BM_Drain(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const bool backlog = state.range(1) != 0;
  QTemporaryDir dir;
  TSystemClock clock;
  const QString folder = dir.path() + QStringLiteral("/Log/All msg/");
  TThLog log(folder, clock);
  qint64 written = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    log.SetPaused(backlog);
    for (int i = 0; i < lines; ++i) log.AddDaily(kLine);
    if (backlog) start = std::chrono::steady_clock::now();
    log.SetPaused(false);
    while (log.HasPending()) QThread::usleep(50);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    written += lines;
  }
  const QString file = folder + clock.now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
  if (QFileInfo(file).size() != written * kLineBytes) state.SkipWithError("lines missing from the file");
  state.SetItemsProcessed(written);
}
BENCHMARK(BM_Drain)
    ->ArgNames({"lines", "backlog"})
    ->Args({100'000, 1})
    ->Args({100'000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// CPU time (user and system) of the whole process (RUSAGE_SELF) or of the calling thread
// (RUSAGE_THREAD), in seconds.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Lines spread over many files, as the receiver writes them: each line to its account's file
// ("Log/Accounts/<n>.log", the accounts taken in turn, as many units pinging) and to today's file.
// The files exist already, as in a running station. Sustained load, timed from the first line
// until HasPending is false; worker_us is the worker's CPU time per line queued (the process's
// minus the calling thread's: the measure that the machine's load moves least). Arg 0: accounts.
void BM_DrainAccountFiles(benchmark::State& state) {
  const int accounts = static_cast<int>(state.range(0));
  constexpr int kPairs = 20'000;
  QTemporaryDir dir;
  TSystemClock clock;
  TThLog log(dir.path() + QStringLiteral("/Log/All msg/"), clock);
  QStringList files;
  for (int a = 0; a < accounts; ++a) {
    files << dir.path() + QStringLiteral("/Log/Accounts/%1.log").arg(a, 4, 10, QLatin1Char('0'));
    log.AddToFile(files.back(), kLine);
  }
  while (log.HasPending()) QThread::usleep(50);
  qint64 written = accounts;
  double workerSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double processStart = CpuSeconds(RUSAGE_SELF);
    const double threadStart = CpuSeconds(RUSAGE_THREAD);
    for (int i = 0; i < kPairs; ++i) {
      log.AddToFile(files[(written + i) % accounts], kLine);
      log.AddDaily(kLine);
    }
    while (log.HasPending()) QThread::usleep(50);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    workerSeconds += (CpuSeconds(RUSAGE_SELF) - processStart) -
                     (CpuSeconds(RUSAGE_THREAD) - threadStart);
    written += kPairs;
  }
  if (QFileInfo(files[0]).size() != (written + accounts - 1) / accounts * kLineBytes) {
    state.SkipWithError("lines missing from an account's file");
  }
  const double lines = 2.0 * kPairs * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(lines));
  state.counters["worker_us"] = workerSeconds * 1e6 / lines;
}
BENCHMARK(BM_DrainAccountFiles)
    ->ArgName("accounts")
    ->Arg(10)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The calling thread's cost of one LogSystem call while the worker drains in the background, with
// nothing connected to the signals. Arg 1: the unit has an account, so a second line is queued.
void BM_LogSystemCall(benchmark::State& state) {
  QTemporaryDir dir;
  TSystemClock clock;
  TNoEventSounds sounds;
  const QString account = state.range(0) != 0 ? QStringLiteral("1234") : QString();
  TReceiverLog log(dir.path() + QLatin1Char('/'), clock, sounds, [&](int) { return account; });
  const QString text = QStringLiteral("[Unit 1A2B] CID 1 401 01 003, partition 1, via TCP");
  for (auto _ : state) log.LogSystem(text, 0x1A2B);
  state.SetItemsProcessed(state.iterations());
  log.WaitUntilWritten();
}
BENCHMARK(BM_LogSystemCall)->ArgName("account")->Arg(0)->Arg(1);

}  // namespace
}  // namespace portiva

BENCHMARK_MAIN();
