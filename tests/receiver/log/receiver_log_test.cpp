/*
 * Checks TReceiverLog over a temporary data folder with a fixed clock, a recording sound player
 * and an account lookup. Each kind of log call writes its own set of files under Log/, emits memo
 * and viewer lines with a kind number, may play a sound, and may echo to a journal callback. Files
 * are read only after WaitUntilWritten, so the log's writes have finished first.
 */
#include "receiver/log/receiver_log.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/log/event_sounds.h"
#include "tests/support/recording_fakes.h"

namespace portiva {
namespace {


// The lookup passed to log_ gives the account "1234" only for kUnitWithAccount and an empty text
// for every other unit.
constexpr int kUnitWithAccount = 0x0042;
constexpr int kUnitWithoutAccount = 0x0043;

class ReceiverLogTest : public ::testing::Test {
 protected:
  // Waits for the log's writes before reading, or the file could be read before it is complete.
  QByteArray Read(const QString& relative) {
    log_.WaitUntilWritten();
    return ReadFileToString(DataDir() + relative);
  }
  QString DataDir() const { return dir_.path() + QLatin1Char('/'); }
  // Viewer and memo signals carry the text first and the kind second.
  static QStringList Texts(const QSignalSpy& spy) {
    QStringList texts;
    for (const QList<QVariant>& args : spy) texts << args[0].toString();
    return texts;
  }
  static QList<int> Kinds(const QSignalSpy& spy) {
    QList<int> kinds;
    for (const QList<QVariant>& args : spy) kinds << args[1].toInt();
    return kinds;
  }

  QTemporaryDir dir_;
  TManualClock clock_{QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123))};
  test::RecordingSounds sounds_;
  // Declared after dir_, clock_ and sounds_, which it uses.
  TReceiverLog log_{DataDir(), clock_, sounds_, [](int unit) {
                     return unit == kUnitWithAccount ? QStringLiteral("1234") : QString();
                   }};
  // Attached when the fixture is built, so every line a test produces is caught.
  QSignalSpy viewer_{&log_, &TReceiverLog::viewerLine};
  QSignalSpy systemMemo_{&log_, &TReceiverLog::systemMemoLine};
};

const QByteArray kDailyLine = "[2024.03.05 07:08:09.123] door open\r\n";

TEST_F(ReceiverLogTest, ImportantMessageReachesMonthFileDailyLogTwiceAccountOnceAndMemoOnce) {
  QSignalSpy importantMemo(&log_, &TReceiverLog::importantMemoLine);
  QSignalSpy led(&log_, &TReceiverLog::importantNews);
  log_.LogImportant(QStringLiteral("door open"), kUnitWithAccount);

  // The month file takes a stamp without milliseconds and " - " between stamp and text.
  EXPECT_EQ(Read(QStringLiteral("Log/Imp msg/Imp_msg_202403.log")), QByteArray("2024.03.05 07:08:09 - door open\r\n"));
  // The daily log gets the line twice: once as Important and once as System, matching the two
  // viewer kinds.
  EXPECT_EQ(Read(QStringLiteral("Log/All msg/2024-03-05.log")), kDailyLine + kDailyLine);
  EXPECT_EQ(Read(QStringLiteral("Log/Accounts/1234.log")), kDailyLine);
  EXPECT_EQ(Texts(systemMemo_), QStringList{QStringLiteral("[2024.03.05 07:08:09.123] door open")});
  EXPECT_EQ(Texts(importantMemo), QStringList{QStringLiteral("2024.03.05 07:08:09 - door open")});
  EXPECT_EQ(led.size(), 1);
  EXPECT_EQ(Kinds(viewer_), (QList<int>{kLogKindImportant, kLogKindSystem}));
  EXPECT_EQ(sounds_.played, QList<int>{2});
}

TEST_F(ReceiverLogTest, ReportErrorWritesErrorsLogAndDailyLogWithErrorKind) {
  QSignalSpy errorMemo(&log_, &TReceiverLog::errorMemoLine);
  const std::runtime_error failure("disk full");
  // With an exception, the line reads "ERR in <place>, Error Msg: <what>". With nullptr, only
  // "Error Msg: <place>" is written.
  log_.ReportError(QStringLiteral("ConnDB"), failure);
  log_.ReportError(QStringLiteral("SendCMDu"), nullptr);
  log_.ReportErrorText(QStringLiteral("plain"));

  EXPECT_EQ(Read(QStringLiteral("Log/Errors.log")),
            QByteArray("2024.03.05 07:08:09 - ERR in ConnDB, Error Msg: disk full\r\n"
                       "2024.03.05 07:08:09 - Error Msg: SendCMDu\r\n"
                       "2024.03.05 07:08:09 - plain\r\n"));
  EXPECT_EQ(Read(QStringLiteral("Log/All msg/2024-03-05.log")).count("ERR in ConnDB, Error Msg: disk full\r\n"), 2);
  EXPECT_EQ(errorMemo.size(), 3);
  // Each of the three errors gives an Error line and a System line in the viewer, and plays sound
  // 3.
  EXPECT_EQ(Kinds(viewer_), (QList<int>{kLogKindError, kLogKindSystem, kLogKindError, kLogKindSystem,
                                         kLogKindError, kLogKindSystem}));
  EXPECT_EQ(sounds_.played, (QList<int>{3, 3, 3}));
  EXPECT_FALSE(QDir(DataDir() + QStringLiteral("Log/Accounts")).exists());  // errors carry no unit
}

TEST_F(ReceiverLogTest, ARefusedErrorsFileNeverRaisesAndIsReportedOnceInTheDailyLog) {
  // A folder named like the errors file makes opening it fail.
  ASSERT_TRUE(QDir().mkpath(DataDir() + QStringLiteral("Log/Errors.log")));
  // The handler that logs goes on (a unit still gets its answer); the lines reach the daily log.
  EXPECT_NO_THROW(log_.LogError(QStringLiteral("still logged")));
  EXPECT_NO_THROW(log_.ReportError(QStringLiteral("ConnDB"), std::runtime_error("x")));
  EXPECT_NO_THROW(log_.ReportErrorText(QStringLiteral("y")));
  const QByteArray daily = Read(QStringLiteral("Log/All msg/2024-03-05.log"));
  EXPECT_EQ(daily.count("] still logged\r\n"), 2);
  EXPECT_EQ(daily.count("] ERR in ConnDB, Error Msg: x\r\n"), 2);
  EXPECT_EQ(daily.count("] ERR in LogError, Error Msg: Cannot open "), 2);  // one report, as kind 2 and 0
}

// A command goes to Cmd.log, the daily log and the account file, and to the command memo only,
// with the Command kind.
TEST_F(ReceiverLogTest, CommandGoesToCmdLogCommandMemoAndDailyLog) {
  QSignalSpy commandMemo(&log_, &TReceiverLog::commandMemoLine);
  log_.LogCommand(QStringLiteral("door open"), kUnitWithAccount);
  EXPECT_EQ(Read(QStringLiteral("Log/Cmd.log")), kDailyLine);
  EXPECT_EQ(Read(QStringLiteral("Log/All msg/2024-03-05.log")), kDailyLine);
  EXPECT_EQ(Read(QStringLiteral("Log/Accounts/1234.log")), kDailyLine);
  EXPECT_EQ(Texts(commandMemo), QStringList{QStringLiteral("[2024.03.05 07:08:09.123] door open")});
  EXPECT_EQ(Kinds(viewer_), QList<int>{kLogKindCommand});
  EXPECT_TRUE(systemMemo_.isEmpty());
}

TEST_F(ReceiverLogTest, LeadingNulGivesBlankLinesInFilesMemoAndViewerText) {
  // Files get an empty CRLF line first; the system memo gets an empty line and then the text; the
  // viewer gets one text with the CRLF in front.
  log_.LogDisplay(QString(QChar(u'\0')) + QStringLiteral("door open"), kUnitWithAccount);
  EXPECT_EQ(Read(QStringLiteral("Log/All msg/2024-03-05.log")), "\r\n" + kDailyLine);
  EXPECT_EQ(Read(QStringLiteral("Log/Accounts/1234.log")), "\r\n" + kDailyLine);
  EXPECT_EQ(Texts(systemMemo_), (QStringList{QString(), QStringLiteral("[2024.03.05 07:08:09.123] door open")}));
  EXPECT_EQ(Texts(viewer_), QStringList{QStringLiteral("\r\n[2024.03.05 07:08:09.123] door open")});
}

TEST_F(ReceiverLogTest, AccountLogOnlyForAValidUnitWithAnAccount) {
  // -1, a unit without an account and a unit the lookup does not know all give no account file,
  // though all three lines reach the daily log.
  for (int unit : {-1, kUnitWithoutAccount, 0x10000 + kUnitWithAccount}) log_.LogSystem(QStringLiteral("none"), unit);
  log_.LogAccount(QStringLiteral("door open"), kUnitWithAccount);
  EXPECT_EQ(Read(QStringLiteral("Log/Accounts/1234.log")), kDailyLine);
  EXPECT_EQ(QDir(DataDir() + QStringLiteral("Log/Accounts")).entryList(QDir::Files), QStringList{"1234.log"});
  EXPECT_EQ(Read(QStringLiteral("Log/All msg/2024-03-05.log")).count("none"), 3);
}

// Each log call reaches the journal echo exactly once, at its level, with blank-line requests and
// line ends dropped and every line of a text prefixed.
TEST_F(ReceiverLogTest, EveryLogCallIsEchoedOnceWithItsSyslogLevel) {
  QByteArray echoed;
  log_.SetEcho([&echoed](const QByteArray& lines) { echoed += lines; });
  const QString stamp = QStringLiteral("[2024.03.05 07:08:09.123] ");
  struct Case {
    std::function<void()> call;
    QByteArray expected;
  };
  const Case cases[] = {
      {[&] { log_.LogSystem(QStringLiteral("sys")); }, "<6>" + stamp.toUtf8() + "sys\n"},
      {[&] { log_.LogSystem(QStringLiteral("sys err"), -1, kLogKindError); }, "<3>" + stamp.toUtf8() + "sys err\n"},
      {[&] { log_.LogDisplay(QChar(u'\0') + QStringLiteral("shown\r\n")); }, "<6>" + stamp.toUtf8() + "shown\n"},
      {[&] { log_.LogImportant(QStringLiteral("door open"), kUnitWithAccount); }, "<5>" + stamp.toUtf8() + "door open\n"},
      {[&] { log_.LogError(QStringLiteral("bad\r\nsecond")); }, "<3>" + stamp.toUtf8() + "bad\n<3>second\n"},
      {[&] { log_.LogCommand(QStringLiteral("cmd"), kUnitWithAccount); }, "<6>" + stamp.toUtf8() + "cmd\n"},
      {[&] { log_.LogAccount(QStringLiteral("account only"), kUnitWithAccount); }, ""},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so each case's output is checked on its own.
    echoed.clear();
    c.call();
    EXPECT_EQ(echoed, c.expected);
  }
}

}  // namespace
}  // namespace portiva
