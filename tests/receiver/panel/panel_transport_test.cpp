// TPanelTransport over loopback: a burst of units connecting at once, and a burst of datagrams, are
// taken in slices, one per event-loop turn, so whatever else the loop serves waits at most a slice;
// datagrams to units go to their recorded route.
#include "receiver/panel/panel_transport.h"

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/sliced_tcp_server.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_struct.h"
#include "tests/support/connect_burst.h"

namespace portiva {
namespace {

// A transport with both ports open on loopback, its log in a temporary folder.
class PanelTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { transport.DoActivateTCPUDPSrvPort(0); }

  QTemporaryDir dir;
  TSystemClock clock;
  TNoEventSounds sounds;
  TReceiverLog log{dir.path() + "/", clock, sounds, [](int) { return QString(); }};
  TUnitTable units;
  TSettings settings;
  TPanelTransport transport{units, settings, clock, log};
};

TEST_F(PanelTransportTest, ABurstOfUnitsConnectingIsTakenInSlicesAndNoneIsLost) {
  constexpr int kUnits = 100;  // within the listen backlog, so that all wait at once
  int connected = 0;
  QObject::connect(&log, &TReceiverLog::systemMemoLine, [&](const QString& line) {
    connected += line.contains(QStringLiteral("Unit TCP Connected from 127.0.0.1:"));
  });
  ASSERT_NE(transport.tcpPort(), 0);

  const std::vector<int> perTurn = test::ConnectsPerTurn(transport.tcpPort(), kUnits, [&] { return connected; });
  ASSERT_FALSE(perTurn.empty()) << connected << " of " << kUnits << " taken";
  for (int count : perTurn) EXPECT_LE(count, TSlicedTcpServer::kAcceptsPerTurn);
}

TEST_F(PanelTransportTest, ABurstOfDatagramsIsTakenInSlicesAndNoneIsLost) {
  constexpr int kFrames = 3 * TPanelTransport::kDatagramsPerTurn + 5;
  ASSERT_NE(transport.udpPort(), 0);
  std::vector<int> received;
  QObject::connect(&transport, &TPanelTransport::frameReceived,
                   [&](int, QTcpSocket*, const QByteArray& frame, int, const QString&) {
                     received.push_back(frame.toInt());
                   });

  // All sent before the loop runs, so that they wait in the socket at once.
  QUdpSocket unit;
  for (int i = 0; i < kFrames; ++i) {
    const QByteArray frame = QByteArray::number(i);
    ASSERT_EQ(unit.writeDatagram(frame, QHostAddress::LocalHost, transport.udpPort()), frame.size());
  }
  std::vector<int> perTurn;
  size_t seen = 0;
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [&] {
    if (received.size() != seen) perTurn.push_back(int(received.size() - seen));
    seen = received.size();
  });
  turns.start(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen == size_t(kFrames); }, 5000)) << seen << " of " << kFrames;
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(received[size_t(i)], i);
  for (int count : perTurn) EXPECT_LE(count, TPanelTransport::kDatagramsPerTurn);
}

// A datagram of any size arrives whole, an empty one as empty, each with its sender.
TEST_F(PanelTransportTest, DatagramsArriveWholeWithTheirSender) {
  QUdpSocket unit;
  ASSERT_TRUE(unit.bind(QHostAddress::LocalHost, 0));
  unit.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1 << 20);
  const QByteArray sent[] = {QByteArray(), QByteArray(65507, 'x'), QByteArray("\x23\x00\x01", 3)};
  std::vector<QByteArray> received;
  QObject::connect(&transport, &TPanelTransport::frameReceived,
                   [&](int channel, QTcpSocket*, const QByteArray& frame, int port, const QString& address) {
                     EXPECT_EQ(channel, kChannelUdp);
                     EXPECT_EQ(port, unit.localPort());
                     EXPECT_EQ(address, QStringLiteral("127.0.0.1"));
                     received.push_back(frame);
                   });
  for (const QByteArray& frame : sent) {
    ASSERT_EQ(unit.writeDatagram(frame, QHostAddress::LocalHost, transport.udpPort()), frame.size());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == std::size(sent); }, 5000)) << received.size();
  for (size_t i = 0; i < std::size(sent); ++i) EXPECT_TRUE(received[i] == sent[i]) << i << ": " << received[i].size();
}

// A datagram goes to the unit's recorded route, byte for byte; a route text the system does not
// take as it stands goes the socket's way, trimmed, and a route that is no address sends nothing.
TEST_F(PanelTransportTest, DatagramsGoToTheUnitsRouteAsTheyAre) {
  QUdpSocket unit;
  ASSERT_TRUE(unit.bind(QHostAddress::LocalHost, 0));
  const QByteArray frame("\x01\x00\x12\x34\xFF\x00route", 11);
  const struct {
    const char* route;
    bool arrives;
  } cases[] = {{"127.0.0.1", true}, {" 127.0.0.1 ", true}, {"127.0.0", false}, {"", false}};
  for (const auto& c : cases) {
    TUnitStruct& record = units[0x0042];
    record.channel = kChannelUdp;
    record.address = QString::fromLatin1(c.route);
    record.port = unit.localPort();
    transport.SendToUnit(0x0042, frame);
    // A marker behind it over the plain route: whatever the case sent arrives first.
    record.address = QStringLiteral("127.0.0.1");
    transport.SendToUnit(0x0042, "marker");
    QList<QByteArray> got;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      while (unit.hasPendingDatagrams()) got << unit.receiveDatagram().data();
      return !got.isEmpty() && got.last() == "marker";
    }, 5000)) << c.route;
    EXPECT_EQ(got, c.arrives ? (QList<QByteArray>{frame, "marker"}) : QList<QByteArray>{"marker"}) << c.route;
  }
}

}  // namespace
}  // namespace portiva
