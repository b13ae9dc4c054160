// SMS intake rate of the modem driver: one listing of N stored SMS, each read, turned into a
// station event and a unit update in a real database, and deleted, from a modem (written here,
// on loopback TCP) that answers at once. The driver lists at most once per 5 s poll (after a new
// message indication; every 30 s without one), so a minute holds at most 12 listings.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "common/clock.h"
#include "common/unit_id_codec.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_service.h"
#include "receiver/gsm/sms_intake.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "tests/receiver/gsm/fake_modem.h"

namespace portiva {
namespace {

class CountingHooks final : public TSmsIntakeHooks {
 public:
  void SendToMs(std::unique_ptr<TAbstractMsData>) override { ++events; }
  int events = 0;
};

template <typename Done>
bool Pump(Done done, int timeoutMs = 30'000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

struct Receiver {
  Receiver()
      : dataDir(dir.path() + QLatin1Char('/')),
        log(dataDir, clock, sounds, nullptr),
        database(dataDir, log, units, allDevices, settings) {
    database.ConnDB();
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] { modem.Attach(server.nextPendingConnection()); });
    settings.GsmCommType = TMsCommunicationTypeEnum::IP;
    settings.GSM_IP = QStringLiteral("127.0.0.1");
    settings.GSM_Port = server.serverPort();
    service = std::make_unique<TGsmService>(dataDir, settings, log, sounds, clock, units, database, hooks,
                                            TGsmTimings{3000, 600'000, 600'000, 600'000, 60'000});
    service->ApplySettings();
    Pump([this] { return service->modem().GsmInitState() == TGsmInitState::Initialised && service->modem().GsmCommands().isEmpty(); });
  }
  QTemporaryDir dir;
  QString dataDir;
  TSystemClock clock;
  TNoEventSounds sounds;
  TReceiverLog log;
  TSettings settings;
  TUnitTable units;
  TAllDevices allDevices;
  TUnitDatabase database;
  CountingHooks hooks;
  QTcpServer server;
  test::FakeModem modem;
  std::unique_ptr<TGsmService> service;
};

// One listing with N stored SMS from N known units, as the 5 s poll sends it.
void BM_ListingOfStoredSms(benchmark::State& state) {
  const int n = int(state.range(0));
  Receiver r;
  for (int i = 0; i < n; ++i) {
    const int unit = 0x1000 + i;
    r.units[unit].inUse = 1;
    r.units[unit].account = UnitIdText(unit);
  }
  int taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) {
      r.modem.stored.append({QString::number(i + 1), QStringLiteral("+3706%1").arg(i, 7, 10, QLatin1Char('0')),
                             QStringLiteral("06,%1,13001003,050324,140709,00").arg(UnitIdText(0x1000 + i))});
    }
    const int before = r.hooks.events;
    state.ResumeTiming();
    r.service->modem().ListSmsNow();
    if (!Pump([&] { return r.modem.stored.isEmpty() && r.service->modem().GsmCommands().isEmpty(); })) {
      state.SkipWithError("the listing did not finish");
      break;
    }
    taken += r.hooks.events - before;
  }
  state.counters["sms_per_s"] = benchmark::Counter(taken, benchmark::Counter::kIsRate);
  // Listings come at most every 5 s: 12 a minute, each taking every stored SMS.
  state.counters["sms_per_min_at_5s_poll"] = 12.0 * n;
}
BENCHMARK(BM_ListingOfStoredSms)->Arg(1)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace portiva
