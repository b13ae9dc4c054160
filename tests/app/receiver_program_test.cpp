// The receiver program as a service: command line, a clean close on SIGTERM, and failed starts.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include "common/file_utils.h"
#include "tests/support/system_log.h"

namespace portiva {
namespace {

QString Receiver() { return QStringLiteral(PORTIVA_BIN_DIR "/portiva"); }

// Any free port: tests run side by side and may share the machine with a running receiver.
void WriteFreePortSettings(const QTemporaryDir& dir) {
  WriteStringToFile(dir.filePath(QStringLiteral("appSettings.ini")),
                    "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n[ReceiverSettings]\nTcpUdpSrvPort=0\n");
}

void StartReceiverOn(const QTemporaryDir& dir, QProcess& process, const QStringList& extra = {}) {
  process.start(Receiver(), QStringList{QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir.path()} + extra);
}

// The targets of the process's open files that name the database ("... (deleted)" once replaced).
QStringList OpenDatabaseFiles(qint64 pid) {
  QStringList found;
  const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
  for (const QString& fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[4096];
    const ssize_t n = ::readlink(qPrintable(fdDir + QLatin1Char('/') + fd), target, sizeof target - 1);
    if (n <= 0) continue;
    const QString path = QString::fromLocal8Bit(target, int(n));
    if (path.contains(QStringLiteral("Portiva.db"))) found << path;
  }
  return found;
}

class ReceiverAppTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFreePortSettings(dir_); }

  void StartReceiver(QProcess& process, const QStringList& extra = {}) {
    StartReceiverOn(dir_, process, extra);
    ASSERT_TRUE(process.waitForStarted(5000));
  }

  QString SystemLog() const { return ReadSystemLog(dir_.path()); }

  bool WaitForLine(const QString& text) {
    return QTest::qWaitFor([&] { return SystemLog().contains(text); }, 10000);
  }

  QTemporaryDir dir_;
};

TEST_F(ReceiverAppTest, SigtermClosesCleanlyWithTheCloseLineLastOnDisk) {
  QProcess receiver;
  StartReceiver(receiver);
  ASSERT_TRUE(WaitForLine(QStringLiteral("Server Listen UDP Port"))) << SystemLog().toStdString();
  receiver.terminate();  // SIGTERM
  ASSERT_TRUE(receiver.waitForFinished(10000));
  EXPECT_EQ(receiver.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(receiver.exitCode(), 0);
  const QStringList lines = SystemLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("] Application closed"))) << lines.last().toStdString();
}

// Both also show the journal lines on stderr: the first asked with --log-stderr, the second as
// systemd starts it (JOURNAL_STREAM set).
TEST_F(ReceiverAppTest, SecondReceiverOnTheSameFolderRefusesAndExitsNonZero) {
  QProcess first;
  StartReceiver(first, {QStringLiteral("--log-stderr")});
  ASSERT_TRUE(WaitForLine(QStringLiteral("Connected to database")));

  // Only the second can reach this station: the first read its settings before they named it.
  QTcpServer station;
  ASSERT_TRUE(station.listen(QHostAddress::LocalHost));
  WriteStringToFile(dir_.filePath(QStringLiteral("appSettings.ini")),
                    "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n[ReceiverSettings]\nTcpUdpSrvPort=0\n"
                    "[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=" +
                        QByteArray::number(station.serverPort()) + "\n");
  QProcess second;
  QProcessEnvironment journal = QProcessEnvironment::systemEnvironment();
  journal.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("8:12345"));
  second.setProcessEnvironment(journal);
  StartReceiver(second);
  ASSERT_TRUE(second.waitForFinished(15000));  // after the grace period of a failed start
  EXPECT_NE(second.exitCode(), 0);
  EXPECT_TRUE(SystemLog().contains(QStringLiteral("ERROR connecting to DB. Application would not start.")));
  const QString secondStderr = QString::fromUtf8(second.readAllStandardError());
  EXPECT_TRUE(secondStderr.contains(
      QRegularExpression(QStringLiteral("(^|\n)<3>\\[[0-9.: ]+\\] ERROR connecting to DB. Application would not start.\n"))))
      << secondStderr.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);  // the first one is untouched
  // The refused one left the first one's station link and journal alone: it would have sent the
  // pending events a second time.
  EXPECT_FALSE(station.waitForNewConnection(0));

  first.terminate();
  ASSERT_TRUE(first.waitForFinished(10000));
  EXPECT_EQ(first.exitCode(), 0);
  const QString firstStderr = QString::fromUtf8(first.readAllStandardError());
  EXPECT_TRUE(firstStderr.startsWith(QStringLiteral("<6>["))) << firstStderr.toStdString();
  EXPECT_TRUE(firstStderr.contains(QStringLiteral("] Connected to database\n<6>["))) << firstStderr.toStdString();
  EXPECT_TRUE(firstStderr.endsWith(QStringLiteral("] Application closed\n"))) << firstStderr.toStdString();
}

// Both create the database at once on a folder without one: exactly one runs, and it holds the
// file that is on disk, not one the other replaced.
TEST(ReceiverStartRace, TwoReceiversOnAnEmptyFolderExactlyOneRuns) {
  const QString connected = QStringLiteral("] Connected to database");
  const QString refused = QStringLiteral("] ERROR connecting to DB. Application would not start.");
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    QTemporaryDir dir;
    WriteFreePortSettings(dir);
    QProcess receivers[2];
    for (QProcess& receiver : receivers) StartReceiverOn(dir, receiver);
    for (QProcess& receiver : receivers) ASSERT_TRUE(receiver.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const QString log = ReadSystemLog(dir.path());
      return log.count(connected) + log.count(refused) / 2 >= 2;  // an error line reaches this log twice
    }, 15000)) << ReadSystemLog(dir.path()).toStdString();
    const QString log = ReadSystemLog(dir.path());
    EXPECT_EQ(log.count(connected), 1) << log.toStdString();
    EXPECT_EQ(log.count(refused), 2) << log.toStdString();

    const QString database = QFileInfo(dir.filePath(QStringLiteral("Portiva.db"))).canonicalFilePath();
    QStringList held;
    for (QProcess& receiver : receivers) held << OpenDatabaseFiles(receiver.processId());
    EXPECT_EQ(held, QStringList{database});
    for (QProcess& receiver : receivers) {
      receiver.terminate();
      ASSERT_TRUE(receiver.waitForFinished(10000));
    }
    EXPECT_NE(receivers[0].exitCode(), receivers[1].exitCode());  // 0 for the one that ran
  }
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
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
  }
}

// --check-config reads the folder and says what it found; it writes nothing (no database, no log)
// and opens no port.
TEST(ReceiverCommandLine, CheckConfigPrintsEachProblemAndExitsNonZeroOnlyWhenThereIsOne) {
  QTemporaryDir dir;
  const QString settings = dir.filePath(QStringLiteral("appSettings.ini"));
  struct Case {
    QByteArray text;
    int exitCode;
    QString output;
  };
  const Case cases[] = {
      {"[ReceiverSettings]\nTcpUdpSrvPort=33665\n", 0, QStringLiteral("no problems found")},
      {"[ReceiverSettings]\nTcpUdpSrvPort=x\n", 1, dir.filePath(QStringLiteral("appSettings.ini:2: TcpUdpSrvPort=x is not a number"))},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteStringToFile(settings, c.text));
    QProcess process;
    process.start(Receiver(), {QStringLiteral("--check-config"), QStringLiteral("--data-dir"), dir.path()});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), c.exitCode) << c.text.toStdString();
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("appSettings.ini")});
    EXPECT_EQ(ReadFileToString(settings), c.text);
  }
  QProcess missing;
  missing.start(Receiver(), {QStringLiteral("--check-config"), QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("none"))});
  ASSERT_TRUE(missing.waitForFinished(10000));
  EXPECT_EQ(missing.exitCode(), 1);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none"))));
}

// Without --data-dir the receiver keeps its files in $XDG_DATA_HOME/portiva, and both programs name
// their folder or file in --help.
TEST(ReceiverCommandLine, DefaultFoldersFollowXdgAndHelpNamesThem) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const struct {
    QString program;
    QString shown;
  } helps[] = {
      {Receiver(), home.filePath(QStringLiteral("data/portiva"))},
      {QStringLiteral(PORTIVA_BIN_DIR "/vantor-viewer"), home.filePath(QStringLiteral("config/vantor-viewer.ini"))},
  };
  for (const auto& help : helps) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(help.program, {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(output.contains(help.shown)) << output.toStdString();
  }

  const QString dataDir = home.filePath(QStringLiteral("data/portiva"));
  // Reading the event history of a folder that is not there yet reports it and creates nothing.
  const auto readEvents = [&env](QProcess& events) {
    events.setProcessEnvironment(env);
    events.start(Receiver(), {QStringLiteral("--events")});
    return events.waitForFinished(10000);
  };
  QProcess noHistory;
  ASSERT_TRUE(readEvents(noHistory));
  EXPECT_EQ(noHistory.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(noHistory.readAllStandardError()).contains(dataDir + QStringLiteral("/Events.db")));
  EXPECT_FALSE(QFileInfo::exists(dataDir));

  ASSERT_TRUE(WriteStringToFile(dataDir + QStringLiteral("/appSettings.ini"),
                                "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n[ReceiverSettings]\nTcpUdpSrvPort=0\n"));
  QProcess receiver;
  receiver.setProcessEnvironment(env);
  receiver.start(Receiver(), {QStringLiteral("--headless"), QStringLiteral("--log-stderr")});
  ASSERT_TRUE(receiver.waitForStarted(5000));
  // The database, the folder lock and the event journal (opened last) are all in the default folder.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dataDir + QStringLiteral("/Events.db")); }, 10000));
  EXPECT_TRUE(QFileInfo::exists(dataDir + QStringLiteral("/Portiva.db")));
  EXPECT_TRUE(QFileInfo::exists(dataDir + QStringLiteral("/Portiva.lock")));
  receiver.terminate();
  ASSERT_TRUE(receiver.waitForFinished(10000));
  EXPECT_EQ(receiver.exitCode(), 0);
  QProcess history;
  ASSERT_TRUE(readEvents(history));
  EXPECT_EQ(history.exitCode(), 0) << history.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace portiva
