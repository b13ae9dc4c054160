// Monitoring-station output: the cost of one supervision pass over 65,535 units in use, and the
// latency from handing an event over to its line arriving at a station that acknowledges at once.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/comm_trouble_supervisor.h"
#include "receiver/station/ms_station_link.h"

namespace portiva {
namespace {

// CheckCommSt over units 0001..FFFF, all in use and heard a minute ago: the pass every minute
// costs this when nothing is due (the usual case).
void BM_CheckCommStAllUnitsInUse(benchmark::State& state) {
  QTemporaryDir dir;
  const QString dataDir = dir.path() + QLatin1Char('/');
  SystemClock clock;
  NoEventSounds sounds;
  ReceiverLog log(dataDir, clock, sounds, nullptr);
  TSettings settings;
  TUnitTable units;
  TAllDevices allDevices;
  TUnitDatabase database(dataDir, log, units, allDevices, settings);
  if (!database.ConnDB()) {
    state.SkipWithError("database");
    return;
  }
  const QDateTime heard = clock.now().addSecs(-60);
  for (int unit = 1; unit <= kMaxUnitId; ++unit) {
    units[unit].inUse = 1;
    units[unit].account = UnitIdText(unit);
    units[unit].lastTestTime = heard;
    settings.UnitCommTrouble[quint16(unit)] = {15, 60, 240};
  }
  TCommTroubleHooks hooks;
  int events = 0;
  TCommTroubleSupervisor supervisor(units, settings, database, log, clock, clock.now().addSecs(-3600),
                                    [&](std::unique_ptr<TAbstractMsData>) { ++events; }, hooks);
  for (auto _ : state) supervisor.CheckCommSt();
  if (events != 0 || supervisor.TroublesThisPass() != 0) state.SkipWithError("levels were raised");
  state.counters["units"] = kMaxUnitId;
}
BENCHMARK(BM_CheckCommStAllUnitsInUse)->Unit(benchmark::kMillisecond);

// SendToMs -> the Contact ID line complete at a TCP station on loopback, which answers ACK at once;
// the next event is handed over once the ACK has removed the previous one (queue idle).
void BM_SendToMsToStationLine(benchmark::State& state) {
  QTemporaryDir dir;
  SystemClock clock;
  NoEventSounds sounds;
  ReceiverLog log(dir.path() + QLatin1Char('/'), clock, sounds, nullptr);
  TSettings settings;
  settings.ReceiverNumber = 7;
  settings.LineNumber = 7;
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  settings.MsConnectionType = TMsCommunicationTypeEnum::IP;
  settings.MsProtocol = TMsProtcolEnum::AdemcoCid;
  settings.MsIpAddress = QStringLiteral("127.0.0.1");
  settings.MsPort = server.serverPort();
  TMsStationLink link(settings, log, sounds, clock);

  QByteArray received;
  QTcpSocket* station = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    station = server.nextPendingConnection();
    QObject::connect(station, &QTcpSocket::readyRead, [&] {
      received += station->readAll();
      if (received.endsWith('\x14')) {
        station->write("\x06");
        station->flush();
      }
    });
  });
  link.ApplySettings();
  QElapsedTimer wait;
  wait.start();
  while (!link.MsLinkUp() && wait.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  if (!link.MsLinkUp()) {
    state.SkipWithError("no station link");
    return;
  }

  std::vector<double> latenciesMs;
  for (auto _ : state) {
    received.clear();
    QElapsedTimer t;
    t.start();
    link.SendToMs(std::make_unique<TMsComTrouble>(7, QStringLiteral("1234"), 7, QStringLiteral("350"),
                                                  QStringLiteral("00"), QStringLiteral("001")));
    while (!received.endsWith('\x14')) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double ms = t.nsecsElapsed() / 1e6;
    state.SetIterationTime(ms / 1000.0);
    latenciesMs.push_back(ms);
    while (link.PendingCount() != 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  std::sort(latenciesMs.begin(), latenciesMs.end());
  const auto at = [&](double q) { return latenciesMs[std::min(latenciesMs.size() - 1, size_t(q * latenciesMs.size()))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latenciesMs.back();
}
BENCHMARK(BM_SendToMsToStationLine)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace portiva

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
