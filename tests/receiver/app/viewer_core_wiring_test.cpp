// The viewer service in the whole receiver: a viewer sees the
// receiver's state on connecting, a unit's first Contact ID event as a counter push, log lines and
// a new device table, and its command reaches the UDP unit through the core's transport. Real
// loopback sockets, real data folder, manual clock, shortened core timers.
#include "receiver/app/receiver_app.h"

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>
#include <gtest/gtest.h>

#include "common/cl_sock.h"
#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/viewer_service/viewer_service.h"
#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

constexpr int kUnit = 0x1234;

class ViewerCoreWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    dataDir_ = dir_.path() + "/";
    // Any free ports.
    WriteStringToFile(dataDir_ + "appSettings.ini",
                      "[ReceiverSettings]\nTcpUdpSrvPort=0\n[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n");
    app_ = std::make_unique<TReceiverApp>(dataDir_, clock_, sounds_,
                                          TReceiverTimings{.tenSecondMs = 50, .viewerServiceMs = 20});
    ASSERT_TRUE(app_->Start());

    QObject::connect(&viewer_, &TClSock::recMsg, [this](const QString&, int proto, const QByteArray& data) {
      got_.push_back({proto, data});
    });
    viewer_.SetAddress(QStringLiteral("127.0.0.1"));
    viewer_.SetPort(app_->viewerLink().service().viewerServer().ListeningPort());
    viewer_.SetClient(QStringLiteral("Viewer1"));
  }
  void TearDown() override {
    viewer_.Close();
    app_->core().Shutdown();
    app_.reset();
    ResetSettings();
  }

  // The last message of the CmdId, waiting for one that satisfies the predicate.
  QByteArray WaitFor(int cmdId, const std::function<bool(const QByteArray&)>& ok = [](const QByteArray&) { return true; }) {
    QByteArray found;
    const bool arrived = QTest::qWaitFor([&] {
      for (const auto& [cmd, data] : got_) {
        if (cmd == cmdId && ok(data)) {
          found = data;
          return true;
        }
      }
      return false;
    }, 5000);
    return arrived ? found : QByteArray();
  }

  QTemporaryDir dir_;
  QString dataDir_;
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds_;
  std::unique_ptr<TReceiverApp> app_;
  TClSock viewer_{clock_};
  std::vector<std::pair<int, QByteArray>> got_;
};

TEST_F(ViewerCoreWiringTest, AViewerFollowsTheReceiverAndCommandsItsUnits) {
  viewer_.Open();
  ASSERT_FALSE(WaitFor(64).isNull());
  std::vector<int> first;
  for (const auto& m : got_) first.push_back(m.first);
  EXPECT_EQ(first, (std::vector<int>{110, 61, 62, 63, 64}));
  EXPECT_EQ(got_[0].second.size(), 10);         // no units yet
  EXPECT_EQ(got_[1].second, QByteArray("1"));   // no station has answered

  // A unit reports: the event counter, the log lines and, on the 10 s pass, the new table.
  QUdpSocket unit;
  ASSERT_TRUE(unit.bind(QHostAddress::LocalHost, 0));
  unit.writeDatagram(test::CidEvent(kUnit, "1234"), QHostAddress::LocalHost, app_->core().transport().udpPort());
  EXPECT_FALSE(WaitFor(62, [](const QByteArray& d) { return d == "1"; }).isNull());
  EXPECT_FALSE(WaitFor(10, [](const QByteArray& d) { return d.contains("FIRST MSG"); }).isNull());
  const QByteArray table = WaitFor(110, [](const QByteArray& d) { return d.size() == 10 + 163; });
  ASSERT_EQ(table.size(), 10 + 163);
  EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 11), quint32(kUnit));
  ASSERT_TRUE(QTest::qWaitFor([&] { return unit.hasPendingDatagrams(); }, 3000));  // the unit's ACK
  unit.receiveDatagram();

  // The viewer commands the unit: the frame goes out on the unit's UDP route, the counter comes back.
  QByteArray command(4, '\0');
  qToLittleEndian<quint32>(kUnit, command.data());
  const QByteArray ping = test::Plain(0x24, kUnit, {}, 0);
  viewer_.Send(QStringLiteral("Srv"), 31, command + "Get Ping" + QByteArray(1, '\0') + ping);
  ASSERT_TRUE(QTest::qWaitFor([&] { return unit.hasPendingDatagrams(); }, 5000));
  const QByteArray frame = unit.receiveDatagram().data();
  EXPECT_EQ(frame.first(2), ping.first(2));
  EXPECT_EQ(frame.sliced(4, 4), ping.sliced(4, 4));
  EXPECT_TRUE(CheckFrameCrc(frame));
  EXPECT_FALSE(WaitFor(63, [](const QByteArray& d) { return d == "1"; }).isNull());
  EXPECT_FALSE(WaitFor(13, [](const QByteArray& d) { return d.contains("VIEWER Send Cmd <Get Ping>"); }).isNull());
}

}  // namespace
}  // namespace portiva
