// The viewer against the real receiver program: a unit's UDP ping shows in the viewer's table, and
// the viewer's "Get Ping" reaches the unit's socket through the receiver.
#include "viewer/viewer_core.h"

#include "common/clock.h"
#include "common/file_utils.h"
#include "tests/support/system_log.h"
#include "common/unit_id_codec.h"
#include "receiver/panel/frame_crc.h"
#include "viewer/password_store.h"
#include "viewer/viewer_prompts.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace portiva {
namespace {

class SilentPrompts : public TViewerPrompts {
 public:
  void Warning(const QString& text) override { said << text; }
  std::optional<QString> Input(const QString&, const QString&, const QString&) override { return std::nullopt; }
  bool Confirm(const QString&) override { return false; }
  void Error(const QString& place, const QString& message) override { said << place + ": " + message; }
  QStringList said;
};

quint16 FreeTcpPort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

class ViewerReceiverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (receiver_.state() == QProcess::NotRunning) return;
    receiver_.terminate();
    receiver_.waitForFinished(10000);
  }

  QString SystemLog() const { return ReadSystemLog(dir_.path()); }

  QTemporaryDir dir_;
  QProcess receiver_;
};

TEST_F(ViewerReceiverTest, UnitPingShowsInTheTableAndGetPingReachesTheUnit) {
  const quint16 viewerPort = FreeTcpPort();
  ASSERT_NE(viewerPort, 0);
  WriteStringToFile(dir_.filePath(QStringLiteral("appSettings.ini")),
                    QStringLiteral("[ViewerSettings]\nViewerListenPort=%1\nWebViewerPort=0\n[ReceiverSettings]\nTcpUdpSrvPort=0\n")
                        .arg(viewerPort)
                        .toLatin1());
  receiver_.start(QStringLiteral(PORTIVA_BIN_DIR "/portiva"),
                  {QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir_.path()});
  ASSERT_TRUE(receiver_.waitForStarted(5000));
  // The panel ports open before the viewer port: the viewer's first attempt must find the viewer
  // port listening, since a refused viewer tries again only after its reconnect time.
  static const QRegularExpression kUdpPort(QStringLiteral("Server Listen UDP Port (\\d+)"));
  const QString viewerActivated = QStringLiteral("Viewer Listen Port %1 activated.").arg(viewerPort);
  QRegularExpressionMatch udp;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QString log = SystemLog();
        udp = kUdpPort.match(log);
        return udp.hasMatch() && log.contains(viewerActivated);
      },
      15000))
      << SystemLog().toStdString();
  const quint16 udpPort = quint16(udp.captured(1).toInt());

  TSystemClock clock;
  SilentPrompts prompts;
  TSessionPasswordStore passwords(true);
  TViewerCore viewer(clock, prompts, passwords, dir_.filePath(QStringLiteral("Vantor_Viewer.ini")));
  viewer.changeTimer().setInterval(10);
  TViewerSettings settings;
  settings.srvIpPort = QStringLiteral("127.0.0.1:%1").arg(viewerPort);
  viewer.SettingsEdited(settings, true);
  QSignalSpy connected(&viewer.link(), &TClSock::connected);
  ASSERT_TRUE(connected.wait(10000));

  // Unit 0x0005 pings over UDP: type 0x23, marker 0, frame ID 0x0102, unit digits, check byte.
  QUdpSocket unit;
  ASSERT_TRUE(unit.bind(QHostAddress::LocalHost, 0));
  unit.writeDatagram(AddFrameCrc(QByteArray::fromHex("23000102") + UnitIdToBytes(5)), QHostAddress::LocalHost, udpPort);

  // The list is asked for until the receiver has taken the unit in.
  bool listed = false;
  for (int attempt = 0; attempt < 20 && !listed; ++attempt) {
    viewer.RequestDeviceList();
    listed = QTest::qWaitFor([&] { return viewer.devices().IsPresent(5); }, 500);
  }
  ASSERT_TRUE(listed) << SystemLog().toStdString();
  EXPECT_EQ(viewer.devices().Row(5).channel, 2);  // UDP
  EXPECT_EQ(viewer.devices().Row(5).address, QStringLiteral("127.0.0.1"));

  ASSERT_TRUE(viewer.SendUnitCommand(5, QStringLiteral("Get Ping")));
  bool gotPing = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        while (unit.hasPendingDatagrams()) {
          const QByteArray d = unit.receiveDatagram().data();
          if (d.size() >= 8 && quint8(d[0]) == 0x24 && d.mid(4, 4) == UnitIdToBytes(5)) gotPing = true;
        }
        return gotPing;
      },
      10000))
      << SystemLog().toStdString();
  EXPECT_TRUE(prompts.said.isEmpty()) << prompts.said.join('\n').toStdString();
}

}  // namespace
}  // namespace portiva
