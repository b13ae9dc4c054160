/*
 * Tests TLog, which writes each added line, stamped with the clock's time, to a file whose name
 * depends on a mode, and passes the line on through memo, LED, sound, chained-log and added
 * signals. A fixture gives a fresh temporary data folder and a manual clock at one instant, so
 * every timestamp is known exactly. The tests cover how each mode names its file, the blank line a
 * leading NUL gives, lines following the file's name after deletion, renaming, rotation or a
 * change of day, and a write failure reaching the caller.
 */
#include "common/t_log.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/file_utils.h"

namespace portiva {
namespace {

class TLogTest : public ::testing::Test {
 protected:
  // Ends in a slash because the tests join paths onto it by plain concatenation.
  QString DataDir() const { return dir_.path() + QLatin1Char('/'); }
  QStringList FilesIn(const QString& folder) const {
    // Sorted by name so the comparison with an expected list does not depend on directory order.
    return QDir(DataDir() + folder).entryList(QDir::Files, QDir::Name);
  }

  QTemporaryDir dir_;
  // The milliseconds are set, but timestamps show whole seconds only, as in "07:08:09".
  TManualClock clock_{QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123))};
};

struct ModeCase {
  int mode;
  const char* fileName;  // empty: no file is written
};

class TLogModeTest : public TLogTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TLogModeTest, ModeChoosesTheFileNameInTheCreatedFolder) {
  const ModeCase c = GetParam();
  // A two-level folder with a space in its name must exist as soon as the log is built.
  TLog log(DataDir(), QStringLiteral("Log/Deep/Imp msg"), QStringLiteral("Imp_msg"), c.mode, clock_);
  EXPECT_TRUE(QDir(DataDir() + QStringLiteral("Log/Deep/Imp msg")).exists());  // before the first line
  log.Add(QStringLiteral("hello"));
  const QString fileName = QString::fromUtf8(c.fileName);
  if (fileName.isEmpty()) {
    EXPECT_TRUE(FilesIn(QStringLiteral("Log/Deep/Imp msg")).isEmpty());
  } else {
    EXPECT_EQ(FilesIn(QStringLiteral("Log/Deep/Imp msg")), QStringList{fileName});
    EXPECT_EQ(ReadFileToString(DataDir() + QStringLiteral("Log/Deep/Imp msg/") + fileName),
              QByteArray("2024.03.05 07:08:09 - hello\r\n"));
  }
}

// Mode 0 writes no file; 1 uses the fixed name; 2 the day; 3 the name and day; 4 the name with
// year and month.
INSTANTIATE_TEST_SUITE_P(Modes, TLogModeTest,
                         ::testing::Values(ModeCase{0, ""}, ModeCase{1, "Imp_msg.log"}, ModeCase{2, "2024-03-05.log"},
                                           ModeCase{3, "Imp_msg 2024-03-05.log"},
                                           ModeCase{4, "Imp_msg_202403.log"}));

TEST_F(TLogTest, LeadingNulGivesABlankLineInFileAndMemoAndIsNeverWritten) {
  TLog log(DataDir(), QStringLiteral("Log"), QStringLiteral("Errors"), TLog::kSingleFile, clock_);
  QSignalSpy memo(&log, &TLog::memoLine);
  log.Add(QStringLiteral("first"));
  // A leading NUL becomes "\r\n" before the stamped line in the file and an empty memo line; the
  // NUL itself is never written.
  log.Add(QString(QChar(u'\0')) + QStringLiteral("second"));
  log.Add(QStringLiteral("third"));
  EXPECT_EQ(ReadFileToString(DataDir() + QStringLiteral("Log/Errors.log")),
            QByteArray("2024.03.05 07:08:09 - first\r\n"
                       "\r\n2024.03.05 07:08:09 - second\r\n"
                       "2024.03.05 07:08:09 - third\r\n"));
  // Four memo lines for three adds, because of the blank line.
  ASSERT_EQ(memo.size(), 4);
  EXPECT_EQ(memo[0][0].toString(), QStringLiteral("2024.03.05 07:08:09 - first"));
  EXPECT_EQ(memo[1][0].toString(), QString());
  EXPECT_EQ(memo[2][0].toString(), QStringLiteral("2024.03.05 07:08:09 - second"));
  EXPECT_EQ(memo[3][0].toString(), QStringLiteral("2024.03.05 07:08:09 - third"));
}

TEST_F(TLogTest, LedSoundChainAndNotificationGetEveryLine) {
  TLog chained(DataDir(), QStringLiteral("Chain"), QStringLiteral("c"), TLog::kSingleFile, clock_);
  // No file for this log, and "alarm" as the sound name.
  TLog log(DataDir(), QStringLiteral("Log"), QStringLiteral("n"), TLog::kNoFile, clock_, QStringLiteral("alarm"));
  log.SetChained(&chained);
  QSignalSpy led(&log, &TLog::ledBlink);
  QSignalSpy sound(&log, &TLog::playSound);
  QSignalSpy added(&log, &TLog::added);
  const QString raw = QString(QChar(u'\0')) + QStringLiteral("news");
  log.Add(raw);
  EXPECT_EQ(led.size(), 1);
  ASSERT_EQ(sound.size(), 1);
  // The sound path is built under the data folder as Wav/<name>.wav.
  EXPECT_EQ(sound[0][0].toString(), DataDir() + QStringLiteral("Wav/alarm.wav"));
  ASSERT_EQ(added.size(), 1);
  EXPECT_EQ(added[0][0].toString(), raw);  // the raw text, NUL included
  // The chained log applies the blank-line rule itself.
  EXPECT_EQ(ReadFileToString(DataDir() + QStringLiteral("Chain/c.log")),
            QByteArray("\r\n2024.03.05 07:08:09 - news\r\n"));
}

TEST_F(TLogTest, NoSoundNameMeansNoSound) {
  TLog log(DataDir(), QStringLiteral("Log"), QStringLiteral("n"), TLog::kNoFile, clock_);
  QSignalSpy sound(&log, &TLog::playSound);
  log.Add(QStringLiteral("quiet"));
  EXPECT_TRUE(sound.isEmpty());
}

// The file stays open between lines: a line still goes to the file its name leads to when that
// file was deleted with its folder, renamed, grew above the rotation size, or the day changed.
TEST_F(TLogTest, EachLineGoesToTheFileItsNameLeadsToNow) {
  TLog log(DataDir(), QStringLiteral("Log"), QStringLiteral("Errors"), TLog::kDailyFile, clock_);
  const QString file = DataDir() + QStringLiteral("Log/2024-03-05.log");
  const QByteArray line = "2024.03.05 07:08:09 - line\r\n";
  log.Add(QStringLiteral("line"));
  log.Add(QStringLiteral("line"));
  EXPECT_EQ(ReadFileToString(file), line + line);

  // With its folder gone, the next line recreates both, and the file holds only that line.
  ASSERT_TRUE(QDir(DataDir() + QStringLiteral("Log")).removeRecursively());
  log.Add(QStringLiteral("line"));
  EXPECT_EQ(ReadFileToString(file), line) << "deleted with its folder";

  ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".old")));
  log.Add(QStringLiteral("line"));
  EXPECT_EQ(ReadFileToString(file), line) << "renamed";

  // One byte above the rotation size makes the next line move the file aside and start a fresh
  // one.
  ASSERT_TRUE(QFile(file).resize(kRotateAboveBytes + 1));  // sparse: no real disk use
  log.Add(QStringLiteral("line"));
  EXPECT_EQ(ReadFileToString(file), line) << "rotated";
  EXPECT_EQ(QDir(DataDir() + QStringLiteral("Log")).entryList({QStringLiteral("2024-03-05 (*_*).log")}).size(), 1);

  // A new day means a new file, and the earlier file gets nothing more.
  clock_.set(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 1)));
  log.Add(QStringLiteral("next day"));
  EXPECT_EQ(ReadFileToString(DataDir() + QStringLiteral("Log/2024-03-06.log")),
            QByteArray("2024.03.06 00:00:01 - next day\r\n"));
  EXPECT_EQ(ReadFileToString(file), line);
}

TEST_F(TLogTest, WriteFailureRaisesToTheCaller) {
  TLog log(DataDir(), QStringLiteral("Log"), QStringLiteral("Errors"), TLog::kSingleFile, clock_);
  // A folder where the file should be makes the write fail, and Add throws instead of swallowing
  // it.
  ASSERT_TRUE(QDir().mkpath(DataDir() + QStringLiteral("Log/Errors.log")));  // a folder where the file goes
  EXPECT_THROW(log.Add(QStringLiteral("lost")), std::runtime_error);
}

}  // namespace
}  // namespace portiva
