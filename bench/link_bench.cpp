// Viewer link figures: building the device table of 65,535 units, delivering it through the link
// server to a link client on loopback until acknowledged, and messages per second through server
// and client with acknowledgements, each way. Goals: build under 50 ms, delivery under 500 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

#include "common/cl_sock.h"
#include "common/clock.h"
#include "common/srv_sock.h"
#include "receiver/config/settings.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/viewer_service/device_table.h"

namespace portiva {
namespace {

// Runs the event loop (blocking while idle, as the programs do) until the predicate holds.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 30'000) {
  QDeadlineTimer deadline(timeoutMs);
  QTimer wake;  // never lets the loop sleep past the deadline
  wake.start(100);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// 65,535 units with every text field filled, as a full receiver has them.
struct FullRegistry {
  FullRegistry() {
    const QDateTime t(QDate(2026, 3, 5), QTime(14, 7, 9));
    for (int unit = 1; unit <= 0xFFFF; ++unit) {
      TUnitStruct& u = units[unit];
      u.inUse = 1;
      u.channel = kChannelTcp;
      u.address = QStringLiteral("192.168.%1.%2").arg(unit >> 8).arg(unit & 0xFF);
      u.port = 40000 + unit % 1000;
      u.lastTestTime = t.addSecs(-unit);
      u.firstMessageTime = t.addDays(-30);
      u.imei = QStringLiteral("3569380356%1").arg(unit, 5, 10, QLatin1Char('0'));
      u.firmwareRaw = QByteArray("\x01\x05\x0C", 3);
      u.account = QStringLiteral("%1").arg(unit, 8, 16, QLatin1Char('0')).toUpper();
      u.gsmLevel = '3';
      u.deviceName = QStringLiteral("Object %1 main entrance").arg(unit);
      u.iccid1 = QStringLiteral("893700123456789%1").arg(unit, 5, 10, QLatin1Char('0'));
      all.Add(unit);
    }
  }
  QByteArray Build() const { return BuildDeviceTable(units, all, thresholds); }

  TUnitTable units;
  TAllDevices all;
  TUnitCommTroubleTable thresholds;
};

const FullRegistry& Registry() {
  static const FullRegistry registry;
  return registry;
}

// A server and a registered client on loopback.
struct Link {
  Link() : server(clock), client(clock) {
    server.SetPort(0);
    server.Open();
    QObject::connect(&server, &TSrvSock::recMsg, [this](const QString&, int, const QByteArray&) { ++atServer; });
    QObject::connect(&client, &TClSock::recMsg, [this](const QString&, int, const QByteArray&) { ++atClient; });
    client.SetAddress(QStringLiteral("127.0.0.1"));
    client.SetPort(server.ListeningPort());
    client.SetClient(QStringLiteral("Viewer1"));
    client.Open();
    RunUntil([this] { return server.ClientCount() == 1; });
  }

  TManualClock clock{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TSrvSock server;
  TClSock client;
  int atServer = 0;
  int atClient = 0;
};

void BM_BuildDeviceTable65535(benchmark::State& state) {
  const FullRegistry& registry = Registry();
  for (auto _ : state) {
    const QByteArray table = registry.Build();
    benchmark::DoNotOptimize(table.constData());
  }
  state.counters["bytes"] = double(registry.Build().size());
}
BENCHMARK(BM_BuildDeviceTable65535)->Unit(benchmark::kMillisecond);

// From building the table to the server seeing the client's acknowledgement.
void BM_DeviceTableDeliveredAndAcknowledged(benchmark::State& state) {
  const FullRegistry& registry = Registry();
  Link link;
  for (auto _ : state) {
    const int before = link.atClient;
    link.server.SendToAll(110, registry.Build());
    if (!RunUntil([&] { return link.atClient > before && link.server.QueuedFor(QStringLiteral("Viewer1")) == 0; })) {
      state.SkipWithError("the table was not delivered and acknowledged");
      break;
    }
  }
}
BENCHMARK(BM_DeviceTableDeliveredAndAcknowledged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// 1000 data messages of 100 bytes, one in flight at a time, each acknowledged: from the client to
// the server (argument 0) or from the server to the client (argument 1).
void BM_MessagesWithAcks(benchmark::State& state) {
  constexpr int kMessages = 1000;
  const bool toClient = state.range(0) == 1;
  Link link;
  const QByteArray data(100, 'x');
  const QString viewer = QStringLiteral("Viewer1");
  for (auto _ : state) {
    int& arrived = toClient ? link.atClient : link.atServer;
    const int target = arrived + kMessages;
    for (int i = 0; i < kMessages; ++i) {
      if (toClient) {
        link.server.Send(viewer, 10, data);
      } else {
        link.client.Send(QStringLiteral("Srv"), 31, data);
      }
    }
    const auto drained = [&] { return toClient ? link.server.QueuedFor(viewer) == 0 : link.client.QueueCount() == 0; };
    if (!RunUntil([&] { return arrived >= target && drained(); })) {
      state.SkipWithError("messages were lost");
      break;
    }
  }
  state.SetLabel(toClient ? "server to client" : "client to server");
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MessagesWithAcks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace portiva
