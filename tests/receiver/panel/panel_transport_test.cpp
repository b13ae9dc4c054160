// TPanelTransport over loopback: a burst of units connecting at once, and a burst of datagrams, are
// taken in slices, one per event-loop turn, so whatever else the loop serves waits at most a slice.
#include "receiver/panel/panel_transport.h"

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
  TAllDevices allDevices;
  TSettings settings;
  TPanelTransport transport{units, allDevices, settings, clock, log};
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

}  // namespace
}  // namespace portiva
