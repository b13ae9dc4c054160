// The receiver program as a service: command line, a clean close on SIGTERM, and failed starts.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "common/file_utils.h"

namespace portiva {
namespace {

// PORTIVA_BIN_DIR is a string literal, pasted next to "/portiva" to make one path at compile time.
QString Receiver() { return QStringLiteral(PORTIVA_BIN_DIR "/portiva"); }

class ReceiverAppTest : public ::testing::Test {
 protected:
  // Runs before each TEST_F, so every test starts in a new temporary folder that holds only this
  // settings file.
  void SetUp() override {
    // Any free port: tests run side by side and may share the machine with a running receiver.
    WriteStringToFile(dir_.filePath(QStringLiteral("appSettings.ini")), "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n[ReceiverSettings]\nTcpUdpSrvPort=0\n");
  }

  void StartReceiver(QProcess& process) {
    process.start(Receiver(), {QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir_.path()});
    // Only the process start is checked; whether start-up succeeds is up to each test.
    ASSERT_TRUE(process.waitForStarted(5000));
  }

  QString SystemLog() const {
    // Every "*.log" file of "Log/All msg" is read in the order entryList gives (by name), so lines
    // of several days join into one string.
    const QStringList days = QDir(dir_.filePath(QStringLiteral("Log/All msg"))).entryList({QStringLiteral("*.log")});
    QString all;
    for (const QString& day : days) all += QString::fromUtf8(ReadFileToString(dir_.filePath(QStringLiteral("Log/All msg/") + day)));
    return all;
  }

  bool WaitForLine(const QString& text) {
    // qWaitFor keeps the event loop running and rereads the whole log until the text appears or
    // 10000 ms pass; false on timeout.
    return QTest::qWaitFor([&] { return SystemLog().contains(text); }, 10000);
  }

  QTemporaryDir dir_;
};

TEST_F(ReceiverAppTest, SigtermClosesCleanlyWithTheCloseLineLastOnDisk) {
  QProcess receiver;
  StartReceiver(receiver);
  // Once this line is logged, the receiver is listening, so SIGTERM reaches a running receiver and
  // not one still starting.
  ASSERT_TRUE(WaitForLine(QStringLiteral("Server Listen UDP Port"))) << SystemLog().toStdString();
  receiver.terminate();  // SIGTERM
  ASSERT_TRUE(receiver.waitForFinished(10000));
  EXPECT_EQ(receiver.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(receiver.exitCode(), 0);
  // Log lines end in CRLF; SkipEmptyParts drops the empty piece after the last one, so last() is
  // the last line written.
  const QStringList lines = SystemLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("] Application closed"))) << lines.last().toStdString();
}

TEST_F(ReceiverAppTest, SecondReceiverOnTheSameFolderRefusesAndExitsNonZero) {
  QProcess first;
  StartReceiver(first);
  // The first receiver must hold the database before the second starts, or either of them could be
  // the one refused.
  ASSERT_TRUE(WaitForLine(QStringLiteral("Connected to database")));

  QProcess second;
  StartReceiver(second);
  ASSERT_TRUE(second.waitForFinished(15000));  // after the grace period of a failed start
  EXPECT_NE(second.exitCode(), 0);
  EXPECT_TRUE(SystemLog().contains(QStringLiteral("ERROR connecting to DB. Application would not start.")));
  EXPECT_EQ(first.state(), QProcess::Running);  // the first one is untouched

  first.terminate();
  ASSERT_TRUE(first.waitForFinished(10000));
  EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(ReceiverAppTest, DatabaseOfTheWrongSizeEndsTheProgramAfterItsGracePeriod) {
  QFile db(dir_.filePath(QStringLiteral("Portiva.db")));
  ASSERT_TRUE(db.open(QIODevice::WriteOnly));
  ASSERT_TRUE(db.resize(400'001));
  db.close();
  QProcess receiver;
  StartReceiver(receiver);
  ASSERT_TRUE(receiver.waitForFinished(15000));
  EXPECT_NE(receiver.exitCode(), 0);
  EXPECT_TRUE(SystemLog().contains(QStringLiteral(
      "ERROR!! Database size is invalid. Please repair or delete database (Portiva.db) and launch the application again")));
}

TEST(ReceiverCommandLine, HelpVersionAndBadArguments) {
  struct Case {
    QStringList arguments;
    int exitCode;
    QString output;
  };
  // Each case gives the arguments, the expected exit code and a text the joined output must
  // contain; bad arguments exit with 2.
  const Case cases[] = {
      {{QStringLiteral("--version")}, 0, QStringLiteral("portiva 3.07.3.00")},
      {{QStringLiteral("--help")}, 0, QStringLiteral("--data-dir DIR")},
      {{QStringLiteral("--bogus")}, 2, QStringLiteral("unknown argument: --bogus")},
      {{QStringLiteral("--data-dir")}, 2, QStringLiteral("--data-dir needs a folder")},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.start(Receiver(), c.arguments);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
    // Both streams are joined, so a case passes whichever stream carries its text.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
  }
}

}  // namespace
}  // namespace portiva
