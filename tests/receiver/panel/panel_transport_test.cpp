// TPanelTransport's TCP listener over loopback: a burst of units connecting at once is taken in
// slices, one per event-loop turn, so the UDP frames and ACKs of the same loop wait at most a slice.
#include "receiver/panel/panel_transport.h"

#include <QTemporaryDir>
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

TEST(PanelTransportTest, ABurstOfUnitsConnectingIsTakenInSlicesAndNoneIsLost) {
  constexpr int kUnits = 100;  // within the listen backlog, so that all wait at once
  QTemporaryDir dir;
  TSystemClock clock;
  TNoEventSounds sounds;
  TReceiverLog log(dir.path() + "/", clock, sounds, [](int) { return QString(); });
  int connected = 0;
  QObject::connect(&log, &TReceiverLog::systemMemoLine, [&](const QString& line) {
    connected += line.contains(QStringLiteral("Unit TCP Connected from 127.0.0.1:"));
  });
  TUnitTable units;
  TAllDevices allDevices;
  TSettings settings;
  TPanelTransport transport(units, allDevices, settings, clock, log);
  transport.DoActivateTCPUDPSrvPort(0);
  ASSERT_NE(transport.tcpPort(), 0);

  const std::vector<int> perTurn = test::ConnectsPerTurn(transport.tcpPort(), kUnits, [&] { return connected; });
  ASSERT_FALSE(perTurn.empty()) << connected << " of " << kUnits << " taken";
  for (int count : perTurn) EXPECT_LE(count, TSlicedTcpServer::kAcceptsPerTurn);
}

}  // namespace
}  // namespace portiva
