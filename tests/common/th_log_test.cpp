/*
 * Tests TThLog, which queues text lines and writes them to files from a worker thread. AddDaily
 * writes into a file named after the clock's date, inside the folder given to the constructor, and
 * AddToFile writes to a given path. Each line is written as UTF-8 and ends in CR LF. HasPending
 * reports lines not yet on disk, so every test polls it before reading files back. SetPaused holds
 * the queue so capacity growth and destructor draining can be seen, and OnError reports a file
 * that cannot be written.
 */
#include "common/th_log.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "common/clock.h"
#include "common/file_utils.h"
#include "tests/common/open_descriptors.h"

namespace portiva {
namespace {

// Shared fixture: a temporary folder, a manual clock one millisecond before midnight, and a log
// whose daily folder is "Log/All msg/" inside that folder. log_ is built from dir_ and clock_, so
// those two must stay declared above it.
class TThLogTest : public ::testing::Test {
 protected:
  QString Path(const QString& relative) const { return dir_.filePath(relative); }
  QByteArray Read(const QString& relative) const { return ReadFileToString(Path(relative)); }
  // Busy-waits in 1 ms steps with no timeout, so a log that never drains hangs the test instead of
  // failing it.
  static void WaitDrained(const TThLog& log) {
    while (log.HasPending()) QThread::msleep(1);
  }

  QTemporaryDir dir_;
  // 23:59:59.999, so a single advanceMs(1) moves the date to 2024-03-06 in the first test.
  TManualClock clock_{QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999))};
  TThLog log_{dir_.path() + QStringLiteral("/Log/All msg/"), clock_};
};

TEST_F(TThLogTest, DailyFileFollowsTheClockAndLinesEndWithCrLf) {
  log_.AddDaily(QStringLiteral("late"));
  // The line below is dated 2024-03-06, while the line already queued stays in the 2024-03-05
  // file.
  clock_.advanceMs(1);
  log_.AddDaily(QStringLiteral("next day"));
  // é (U+00E9) must reach disk as the two UTF-8 bytes C3 A9 expected below.
  log_.AddToFile(Path(QStringLiteral("Log/Cmd.log")), QStringLiteral("cmd \u00e9"));
  WaitDrained(log_);
  EXPECT_EQ(Read(QStringLiteral("Log/All msg/2024-03-05.log")), QByteArray("late\r\n"));
  EXPECT_EQ(Read(QStringLiteral("Log/All msg/2024-03-06.log")), QByteArray("next day\r\n"));
  EXPECT_EQ(Read(QStringLiteral("Log/Cmd.log")), QByteArray("cmd \xc3\xa9\r\n"));
}

// Lines for several files interleaved, queued faster than they are written: every line arrives,
// each file in queueing order, and HasPending turns false only once they are all on disk. With more
// files than the worker keeps open, files are closed and opened again between their lines.
class TThLogInterleavedTest : public TThLogTest, public ::testing::WithParamInterface<int> {};

TEST_P(TThLogInterleavedTest, BacklogArrivesCompleteAndInOrderBeforeHasPendingClears) {
  const int fileCount = GetParam();
  QStringList files;
  // Files alternate between the subfolders a and b; with 3 files they are a/0.log, b/1.log,
  // a/2.log. Neither subfolder exists beforehand.
  for (int f = 0; f < fileCount; ++f) files << Path(QStringLiteral("%1/%2.log").arg(f % 2 ? "b" : "a").arg(f));
  QList<QByteArray> expected(fileCount);
  constexpr int kLines = 30'000;
  for (int i = 0; i < kLines; ++i) {
    const QString text = QStringLiteral("line %1").arg(i);
    log_.AddToFile(files[i % fileCount], text);
    expected[i % fileCount] += text.toUtf8() + "\r\n";
  }
  WaitDrained(log_);
  for (int f = 0; f < fileCount; ++f) EXPECT_EQ(ReadFileToString(files[f]), expected[f]) << files[f].toStdString();
}

// The second count exceeds kMaxOpenFiles, so the round-robin lines keep evicting and reopening
// files.
INSTANTIATE_TEST_SUITE_P(FileCounts, TThLogInterleavedTest, ::testing::Values(3, 3 * TThLog::kMaxOpenFiles + 1));

// The worker holds no file open once it has been idle for a while, nor after it stopped; a line
// after the idle close reaches its file.
TEST(TThLog, ClosesItsFilesWhenIdleAndWhenStopped) {
  QTemporaryDir dir;
  TManualClock clock(QDateTime(QDate(2024, 1, 2), QTime(3, 4)));
  const QString file = dir.filePath(QStringLiteral("Log/Accounts/1234.log"));
  {
    TThLog log(dir.path() + QStringLiteral("/Log/All msg/"), clock);
    log.AddToFile(file, QStringLiteral("one"));
    log.AddDaily(QStringLiteral("one"));
    while (log.HasPending()) QThread::msleep(1);
    // After draining, the worker must close every file by itself within 5 s; qWaitFor keeps
    // polling and processing events until then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::OpenFilesUnder(dir.path()).isEmpty(); }, 5000));
    // These lines are queued after the idle close, and the block ends at once, so the destructor
    // has to write them and close the files again.
    log.AddToFile(file, QStringLiteral("two"));
    log.AddDaily(QStringLiteral("two"));
  }
  // An empty list means no descriptor under the folder is still open after the log was destroyed.
  EXPECT_TRUE(test::OpenFilesUnder(dir.path()).isEmpty());
  EXPECT_EQ(ReadFileToString(file), QByteArray("one\r\ntwo\r\n"));
  EXPECT_EQ(ReadFileToString(dir.filePath(QStringLiteral("Log/All msg/2024-01-02.log"))), QByteArray("one\r\ntwo\r\n"));
}

TEST(TThLog, DestructionWritesEveryQueuedLineFirst) {
  QTemporaryDir dir;
  TManualClock clock(QDateTime(QDate(2024, 1, 2), QTime(3, 4)));
  const QString file = dir.filePath(QStringLiteral("Log/All msg/2024-01-02.log"));
  QByteArray expected;
  {
    TThLog log(dir.path() + QStringLiteral("/Log/All msg/"), clock);
    log.SetPaused(true);  // everything is still queued when the destructor starts
    // 5000 lines queued while paused; the pause is never lifted, yet the destructor must write all
    // of them in order.
    for (int i = 0; i < 5000; ++i) {
      log.AddDaily(QString::number(i));
      expected += QByteArray::number(i) + "\r\n";
    }
  }
  EXPECT_EQ(ReadFileToString(file), expected);
}

// One row of the table: lines queued while paused, the capacity expected with all of them queued,
// and the capacity expected after draining.
struct CapacityCase {
  int entries;
  int capacityWhileHeld;
  int capacityAfterDrain;
};

class TThLogCapacityTest : public TThLogTest, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(TThLogCapacityTest, GrowsInStepsAndShrinksOnlyAfterALargeBacklog) {
  const CapacityCase c = GetParam();
  log_.SetPaused(true);
  for (int i = 0; i < c.entries; ++i) log_.AddToFile(Path(QStringLiteral("cap.log")), QStringLiteral("x"));
  EXPECT_EQ(log_.capacity(), c.capacityWhileHeld);
  EXPECT_TRUE(log_.HasPending());
  log_.SetPaused(false);
  WaitDrained(log_);
  EXPECT_EQ(log_.capacity(), c.capacityAfterDrain);
  // Each line is "x" plus CR LF, three bytes, so 1001 lines give 3003 bytes.
  EXPECT_EQ(Read(QStringLiteral("cap.log")).size(), 3 * c.entries);
}

// Capacity grows by 1000 up to 10 000 and then by 5000, so 1001 entries need 2000 and 12 000 need
// 15 000. It stays after draining up to 45 000 entries, but a 45 001 backlog (capacity 50 000)
// shrinks to 20 000 once written.
INSTANTIATE_TEST_SUITE_P(Backlogs, TThLogCapacityTest,
                         ::testing::Values(CapacityCase{1000, 1000, 1000}, CapacityCase{1001, 2000, 2000},
                                           CapacityCase{12'000, 15'000, 15'000},
                                           CapacityCase{45'000, 45'000, 45'000},
                                           CapacityCase{45'001, 50'000, 20'000}));

TEST_F(TThLogTest, CapacityStepsAreOneThousandThenFiveThousand) {
  log_.SetPaused(true);
  // Records each change of capacity while 12 000 lines are queued, starting from the initial
  // value.
  QList<int> seen = {log_.capacity()};
  for (int i = 0; i < 12'000; ++i) {
    log_.AddToFile(Path(QStringLiteral("steps.log")), QStringLiteral("x"));
    if (log_.capacity() != seen.last()) seen << log_.capacity();
  }
  const QList<int> expected = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10'000, 15'000};
  EXPECT_EQ(seen, expected);
  log_.SetPaused(false);
}

TEST_F(TThLogTest, UnwritableFileGivesOneErrorOnTheOwnersThreadAndTheWorkerGoesOn) {
  QList<QThread*> emittedOn;
  // The connection's context is log_, so the lambda records the thread each emission is delivered
  // on; the check below wants only the test's own thread.
  QObject::connect(&log_, &TThLog::OnError, &log_, [&] { emittedOn << QThread::currentThread(); });
  QSignalSpy errors(&log_, &TThLog::OnError);
  log_.SetPaused(true);
  // The temporary folder itself cannot be opened as a file; the next line shows the worker still
  // writes ok.log after the failure.
  log_.AddToFile(dir_.path(), QStringLiteral("a folder is not a file"));
  log_.AddToFile(Path(QStringLiteral("ok.log")), QStringLiteral("after"));
  log_.SetPaused(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
  WaitDrained(log_);
  QTest::qWait(20);  // a second error, if any, would have arrived by now
  ASSERT_EQ(errors.size(), 1);
  const QString message = errors[0][0].toString();
  // The message ends with the failing path in brackets, and the size check requires a reason in
  // front of it.
  EXPECT_TRUE(message.endsWith(QStringLiteral(" [%1]").arg(dir_.path()))) << message.toStdString();
  EXPECT_GT(message.size(), dir_.path().size() + 3);  // the reason comes first
  EXPECT_EQ(emittedOn, QList<QThread*>{QThread::currentThread()});
  EXPECT_EQ(Read(QStringLiteral("ok.log")), QByteArray("after\r\n"));
}

}  // namespace
}  // namespace portiva
