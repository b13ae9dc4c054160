// The monitoring station going away and coming back while events queue up: a unit keeps sending
// distinct alarms over loopback UDP into the whole receiver; the station
// (over TCP, or on a serial line through a socat pseudo-terminal pair) acknowledges some, cuts the
// line with one event unanswered (once also ceasing to listen), and returns. Every alarm must
// reach it once and in order; only the event in flight at a cut, which the protocol itself sends
// again, may arrive twice.
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/receiver_app.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/panel/panel_transport.h"
#include "tests/fault/station_fixture.h"
#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

using Protocol = test::FaultStation::Protocol;
using Line = test::FaultStation::Line;

struct StationCase {
  const char* name;
  Protocol protocol;
  Line line;
};

class StationFaultTest : public ::testing::TestWithParam<StationCase> {
 protected:
  void SetUp() override {
    ResetSettings();
    // Free ports.
    WriteStringToFile(dir_.path() + "/appSettings.ini",
                      "[ReceiverSettings]\nTcpUdpSrvPort=0\n[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n");
    // The acknowledgement deadlines run on the manual clock; the passes and reconnects are quick.
    app_ = std::make_unique<TReceiverApp>(dir_.path() + "/", clock_, sounds_,
                                          TReceiverTimings{.station = {.queuePassMs = 5, .reconnectMs = 30}});
    ASSERT_TRUE(app_->Start());
    TReceiverCore& core = app_->core();
    TSettings& s = core.settings();
    s.ReceiverNumber = 7;
    s.LineNumber = 7;
    s.MsgInvToMonitSoft = 0;
    s.PingInvToMonitSoft = 0;
    s.CTFlood_VantorAccountID = "9999";
    s.MsProtocol = Sia() ? TMsProtcolEnum::SiaIp2013 : TMsProtcolEnum::AdemcoCid;
    if (Serial()) {
      s.MsConnectionType = TMsCommunicationTypeEnum::COM;
      s.MsComPort = station_.SerialPortName();
    } else {
      s.MsConnectionType = TMsCommunicationTypeEnum::IP;
      s.MsIpAddress = "127.0.0.1";
      s.MsPort = station_.Port();
    }
    core.ApplySettings();  // as the settings dialog's Save
  }
  void TearDown() override {
    app_.reset();
    ResetSettings();
  }

  bool Sia() const { return GetParam().protocol == Protocol::Sia; }
  bool Serial() const { return GetParam().line == Line::Serial; }
  int AckTimeoutMs() const { return Sia() ? TMsTimings{}.siaAckTimeoutMs : TMsTimings{}.cidAckTimeoutMs; }

  // Alarm n of unit 1234: event 181, group 13, zone n. Each is sent once the previous one was answered.
  void SendAlarms(int from, int to) {
    for (int n = from; n <= to; ++n) {
      const QByteArray digits = "118113" + QByteArray::number(n).rightJustified(3, '0');
      unit_.writeDatagram(test::CidEvent(0x1234, "1234", digits), QHostAddress::LocalHost, app_->core().transport().udpPort());
      ASSERT_TRUE(QTest::qWaitFor([&] { return unit_.hasPendingDatagrams(); }, 3000)) << "alarm " << n;
      unit_.receiveDatagram();
    }
  }
  // How the station shows alarm n (its SIA sequence number counts the account's messages from 0002).
  QString AtStation(int n) const {
    const QString zone = QString::number(n).rightJustified(3, '0');
    if (!Sia()) return "R07 L7 account 1234 E181 group 13 zone " + zone;
    return QStringLiteral("ADM-CID seq %1 R7 L7 account 1234 [#1234|1181 13 %2]")
        .arg(n + 1, 4, 10, QLatin1Char('0'))
        .arg(zone);
  }
  bool Wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

  QTemporaryDir dir_;
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds_;
  test::FaultStation station_{GetParam().protocol, GetParam().line};
  QUdpSocket unit_;
  std::unique_ptr<TReceiverApp> app_;
};

TEST_P(StationFaultTest, EveryAlarmArrivesInOrderAndOnlyTheOneInFlightAtACutTwice) {
  ASSERT_TRUE(station_.WaitConnections(1));

  // The station answers five alarms, takes the sixth without an answer and goes away.
  station_.CutAfter(5, /*stopListening=*/true);
  SendAlarms(1, 8);
  // A serial line stays open on the receiver's side: it cannot tell that nobody listens.
  ASSERT_TRUE(Wait([&] { return station_.Cuts() == 1 && (Serial() || !app_->stationLink().MsLinkUp()); }));
  SendAlarms(9, 10);  // made while no station listens: kept
  EXPECT_EQ(app_->stationLink().PendingCount(), 5);

  // Back: the unanswered alarm is due again once its wait is over; two answered, the third cut
  // off, and the station takes the reconnect at once this time.
  station_.CutAfter(2, /*stopListening=*/false);
  ASSERT_TRUE(station_.ListenAgain());
  ASSERT_TRUE(station_.WaitConnections(2));
  EXPECT_TRUE(Wait([&] { return app_->stationLink().MsLinkUp(); }));
  clock_.advanceMs(AckTimeoutMs() + 1);
  ASSERT_TRUE(Wait([&] { return station_.Cuts() == 2; }));
  ASSERT_TRUE(station_.WaitConnections(3));
  clock_.advanceMs(AckTimeoutMs() + 1);
  ASSERT_TRUE(Wait([&] { return app_->stationLink().PendingCount() == 0; })) << station_.events.join("\n").toStdString();

  SendAlarms(11, 12);
  ASSERT_TRUE(Wait([&] { return app_->stationLink().PendingCount() == 0 && station_.events.size() >= 14; }));

  QStringList expected;
  for (int n : {1, 2, 3, 4, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12}) expected << AtStation(n);
  EXPECT_EQ(station_.events.join("\n").toStdString(), expected.join("\n").toStdString());
  EXPECT_EQ(station_.Connections(), 3);
}

INSTANTIATE_TEST_SUITE_P(Protocols, StationFaultTest,
                         ::testing::Values(StationCase{"ContactIdOverTcp", Protocol::Cid, Line::Tcp},
                                           StationCase{"SiaDc09", Protocol::Sia, Line::Tcp},
                                           StationCase{"ContactIdOverSerial", Protocol::Cid, Line::Serial}),
                         [](const ::testing::TestParamInfo<StationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace portiva
