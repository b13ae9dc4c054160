// The monitoring station going away and coming back while events queue up: a unit keeps sending
// distinct alarms over loopback UDP into the whole receiver; the station
// (over TCP, or on a serial line through a socat pseudo-terminal pair) acknowledges some, cuts the
// line with one event unanswered (once also ceasing to listen), and returns. Every alarm must
// reach it once and in order; only the event in flight at a cut, which the protocol itself sends
// again, may arrive twice. And the pace of delivery: the next event goes when the station's answer
// arrives or when the pacing ends, whichever is later, without waiting for a queue pass.
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/receiver_app.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/station/ms_station_link.h"
#include "tests/fault/load_fixture.h"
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

// The queue passes are an hour apart: whatever goes out after the first event was sent because an
// answer came or the pacing ended.
class StationPacingTest : public ::testing::TestWithParam<StationCase> {
 protected:
  void SetUp() override {
    settings_.ReceiverNumber = 7;
    settings_.LineNumber = 7;
    settings_.PingInvToMonitSoft = 0;
    settings_.MsgInvToMonitSoft = 0;
    settings_.CTFlood_VantorAccountID = "9999";
    settings_.MsProtocol = GetParam().protocol == Protocol::Sia ? TMsProtcolEnum::SiaIp2013 : TMsProtcolEnum::AdemcoCid;
    settings_.MsConnectionType = TMsCommunicationTypeEnum::IP;
    settings_.MsIpAddress = "127.0.0.1";
    settings_.MsPort = station_.Port();
    link_.ApplySettings();
    ASSERT_TRUE(station_.WaitConnections(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link_.MsLinkUp() && link_.PendingCount() == 0; }, 5000));
  }
  void Send(int zone) {
    link_.SendToMs(std::make_unique<TMsComTrouble>(7, "1234", 7, "350", "00", QString::number(zone).rightJustified(3, '0')));
  }

  QTemporaryDir dir_;
  TSettings settings_;
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds_;
  TReceiverLog log_{dir_.path() + "/", clock_, sounds_, [](int) { return QString(); }};
  test::FaultStation station_{GetParam().protocol, Line::Tcp};
  TMsStationLink link_{settings_, log_, sounds_, clock_, TMsTimings{.queuePassMs = 3'600'000, .reconnectMs = 30}};
};

TEST_P(StationPacingTest, WithoutPacingEachAnswerSendsTheNextEventAndWithPacingTheClockHoldsIt) {
  constexpr int kEvents = 300;
  for (int zone = 1; zone <= kEvents; ++zone) Send(zone);
  // A real event loop: QTest::qWaitFor sleeps between its rounds, which would set the pace.
  ASSERT_TRUE(test::RunEventLoopUntil([&] { return link_.PendingCount() == 0; }, 10000))
      << link_.PendingCount() << " left after " << station_.events.size() << " delivered";
  ASSERT_EQ(station_.events.size(), kEvents);
  for (int zone = 1; zone <= kEvents; ++zone) {
    EXPECT_TRUE(station_.events[zone - 1].endsWith(QString::number(zone).rightJustified(3, '0') +
                                                   (GetParam().protocol == Protocol::Sia ? "]" : "")))
        << station_.events[zone - 1].toStdString();
  }

  // With pacing, an answer that comes at once does not let the next event out before the clock
  // has moved on by the pacing time.
  settings_.MsgInvToMonitSoft = 100;
  Send(kEvents + 1);
  Send(kEvents + 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return link_.PendingCount() == 1; }, 5000));
  QTest::qWait(250);
  EXPECT_EQ(station_.events.size(), kEvents + 1);
  clock_.advanceMs(100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_.PendingCount() == 0; }, 5000));
  EXPECT_EQ(station_.events.size(), kEvents + 2);
}

INSTANTIATE_TEST_SUITE_P(Protocols, StationPacingTest,
                         ::testing::Values(StationCase{"ContactId", Protocol::Cid, Line::Tcp},
                                           StationCase{"SiaDc09", Protocol::Sia, Line::Tcp}),
                         [](const ::testing::TestParamInfo<StationCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Protocols, StationFaultTest,
                         ::testing::Values(StationCase{"ContactIdOverTcp", Protocol::Cid, Line::Tcp},
                                           StationCase{"SiaDc09", Protocol::Sia, Line::Tcp},
                                           StationCase{"ContactIdOverSerial", Protocol::Cid, Line::Serial}),
                         [](const ::testing::TestParamInfo<StationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace portiva
