// The headless receiver under a service manager, as real child processes: the systemd notify
// protocol against a socket standing in for systemd's, and SIGHUP reloading the settings.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/file_utils.h"
#include "tests/support/system_log.h"

namespace portiva {
namespace {

const QByteArray kQuietPorts = "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n";

class ServiceTest : public ::testing::Test {
 protected:
  void WriteSettings(const QByteArray& text) {
    ASSERT_TRUE(WriteStringToFile(dir_.filePath(QStringLiteral("appSettings.ini")), text));
  }

  void Start(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    receiver_.setProcessEnvironment(env);
    receiver_.start(QStringLiteral(PORTIVA_BIN_DIR "/portiva"), {QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir_.path()});
    ASSERT_TRUE(receiver_.waitForStarted(5000));
  }

  void TearDown() override {
    if (receiver_.state() == QProcess::NotRunning) return;
    receiver_.terminate();
    receiver_.waitForFinished(10000);
  }

  QString SystemLog() const { return ReadSystemLog(dir_.path()); }

  bool WaitForLog(const QString& text) {
    return QTest::qWaitFor([&] { return SystemLog().contains(text); }, 10000);
  }

  static bool Accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(5000);
  }

  QTemporaryDir dir_;
  QProcess receiver_;
};

// systemd's side of NOTIFY_SOCKET: a Unix datagram socket in a temporary folder.
class NotifySocket {
 public:
  explicit NotifySocket(const QString& path) : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~NotifySocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }

  // The next message; empty when none came within 10 s.
  QByteArray Next() {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1) return {};
    char buffer[4096];
    const ssize_t size = ::recv(fd_, buffer, sizeof(buffer), 0);
    return size > 0 ? QByteArray(buffer, size) : QByteArray();
  }

  // The next message other than a watchdog ping.
  QByteArray NextState() {
    QByteArray message;
    do {
      message = Next();
    } while (message == "WATCHDOG=1");
    return message;
  }

 private:
  int fd_;
  bool bound_ = false;
};

TEST_F(ServiceTest, NotifiesReadyWithThePortsOnceTheyAcceptThenWatchdogPingsThenStopping) {
  WriteSettings(kQuietPorts + "[ReceiverSettings]\nTcpUdpSrvPort=0\n");
  NotifySocket systemd(dir_.filePath(QStringLiteral("notify")));
  ASSERT_TRUE(systemd.bound());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NOTIFY_SOCKET"), dir_.filePath(QStringLiteral("notify")));
  env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("200000"));
  env.remove(QStringLiteral("WATCHDOG_PID"));
  Start(env);

  // READY comes first: no ping before the start-up is complete.
  const QString ready = QString::fromUtf8(systemd.Next());
  const QRegularExpressionMatch port =
      QRegularExpression(QStringLiteral("^READY=1\nSTATUS=Listening: panel TCP port (\\d+), UDP port \\1, viewer port 0, web API port 0$"))
          .match(ready);
  ASSERT_TRUE(port.hasMatch()) << ready.toStdString();
  EXPECT_TRUE(Accepts(port.captured(1).toUShort()));

  EXPECT_EQ(systemd.Next(), "WATCHDOG=1");
  EXPECT_EQ(systemd.Next(), "WATCHDOG=1");

  receiver_.terminate();
  EXPECT_EQ(systemd.NextState(), "STOPPING=1");
  ASSERT_TRUE(receiver_.waitForFinished(10000));
  EXPECT_EQ(receiver_.exitCode(), 0);
}

// A free port for the receiver's panel listeners (TCP and UDP share the number).
quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

TEST_F(ServiceTest, SighupAppliesChangedPortAndStationLinkKeepsWhatDidNotChangeAndSurvivesAnUnreadableFile) {
  QTcpServer station;
  ASSERT_TRUE(station.listen(QHostAddress::LocalHost, 0));
  WriteSettings(kQuietPorts + "[ReceiverSettings]\nTcpUdpSrvPort=0\n[MsSettings]\nMsConnectionType=None\n");
  Start();
  ASSERT_TRUE(WaitForLog(QStringLiteral("Server Listen UDP Port")));

  const quint16 panelPort = FreePort();
  const QByteArray changed = kQuietPorts + "[ReceiverSettings]\nTcpUdpSrvPort=" + QByteArray::number(panelPort) +
                             "\n[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=" +
                             QByteArray::number(station.serverPort()) + "\n";
  WriteSettings(changed);
  ::kill(static_cast<pid_t>(receiver_.processId()), SIGHUP);
  // The log is written in order: the reopened port's line comes after the reload's.
  ASSERT_TRUE(WaitForLog(QStringLiteral("Server Listen TCP Port %1").arg(panelPort))) << SystemLog().toStdString();
  const QString log = SystemLog();
  EXPECT_TRUE(log.contains(QStringLiteral("TcpUdpSrvPort: 0 -> %1").arg(panelPort))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("MsConnectionType: None -> IP"))) << log.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return station.hasPendingConnections(); }, 10000));  // the new station link
  QTcpSocket* stationLink = station.nextPendingConnection();
  EXPECT_TRUE(Accepts(panelPort));

  // The same file again: nothing is reopened (counted below, once later lines are on disk).
  ::kill(static_cast<pid_t>(receiver_.processId()), SIGHUP);
  ASSERT_TRUE(WaitForLog(QStringLiteral("Settings reloaded: nothing changed")));

  // A file that does not read: the running settings stay and the log says why.
  ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("appSettings.ini"))));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("appSettings.ini")));
  ::kill(static_cast<pid_t>(receiver_.processId()), SIGHUP);
  ASSERT_TRUE(WaitForLog(QStringLiteral("Settings not reloaded, the running settings stay: cannot read ")));
  EXPECT_TRUE(Accepts(panelPort));
  EXPECT_EQ(SystemLog().count(QStringLiteral("Server Listen TCP Port")), 2);
  EXPECT_FALSE(station.hasPendingConnections());  // the station link was kept, not made again
  EXPECT_EQ(stationLink->state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(receiver_.state(), QProcess::Running);
}

}  // namespace
}  // namespace portiva
