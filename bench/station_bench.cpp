// Monitoring-station output: the cost of one supervision pass over 65,535 units in use, and the
// latency from handing an event over to its line arriving at a station that acknowledges at once.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "common/clock.h"
#include "common/unit_id_codec.h"
#include "receiver/app/receiver_comm_trouble_hooks.h"
#include "receiver/app/receiver_core.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/comm_trouble_supervisor.h"
#include "receiver/station/ms_station_link.h"

namespace portiva {
namespace {

// The station link and supervision as the interpreter sees them, without the event journal the
// whole receiver puts in front (its disk sync is measured by journal_bench): set once both exist.
struct LinkOutput final : TStationOutput {
  TMsStationLink* link = nullptr;
  TCommTroubleSupervisor* supervisor = nullptr;
  bool MsLinkUp() const override { return link && link->AcceptsEvents(); }
  bool IsCidLineProtocol() const override { return link && link->IsCidLineProtocol(); }
  void SendToMs(std::unique_ptr<TAbstractMsData> event) override {
    if (link) link->SendToMs(std::move(event));
  }
  void Send_CommRestore_ifNeed(int unit) override {
    if (supervisor) supervisor->Send_CommRestore_ifNeed(unit);
  }
};

// CheckCommSt over units 0001..FFFF, all in use and heard a minute ago: the pass every minute
// costs this when nothing is due (the usual case).
void BM_CheckCommStAllUnitsInUse(benchmark::State& state) {
  QTemporaryDir dir;
  const QString dataDir = dir.path() + QLatin1Char('/');
  TSystemClock clock;
  TNoEventSounds sounds;
  TReceiverLog log(dataDir, clock, sounds, nullptr);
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

// A TCP station on loopback that acknowledges every complete line at once; records what it got.
struct AckingStation {
  AckingStation() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      QTcpSocket* s = server.nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
        received += s->readAll();
        if (received.endsWith('\x14')) {
          s->write("\x06");
          s->flush();
        }
      });
    });
  }
  QTcpServer server;
  QByteArray received;
};

void Spin(const std::function<bool()>& done) {
  QElapsedTimer limit;
  limit.start();
  while (!done() && limit.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

void ReportPercentiles(benchmark::State& state, std::vector<double>& latenciesMs) {
  if (latenciesMs.empty()) return;
  std::sort(latenciesMs.begin(), latenciesMs.end());
  const auto at = [&](double q) { return latenciesMs[std::min(latenciesMs.size() - 1, size_t(q * latenciesMs.size()))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latenciesMs.back();
}

// SendToMs -> the Contact ID line complete at a TCP station on loopback, which answers ACK at once;
// the next event is handed over once the ACK has removed the previous one (queue idle).
void BM_SendToMsToStationLine(benchmark::State& state) {
  QTemporaryDir dir;
  TSystemClock clock;
  TNoEventSounds sounds;
  TReceiverLog log(dir.path() + QLatin1Char('/'), clock, sounds, nullptr);
  AckingStation station;
  TSettings settings;
  settings.ReceiverNumber = 7;
  settings.LineNumber = 7;
  settings.MsConnectionType = TMsCommunicationTypeEnum::IP;
  settings.MsProtocol = TMsProtcolEnum::AdemcoCid;
  settings.MsIpAddress = QStringLiteral("127.0.0.1");
  settings.MsPort = station.server.serverPort();
  TMsStationLink link(settings, log, sounds, clock);
  link.ApplySettings();
  Spin([&] { return link.MsLinkUp(); });
  if (!link.MsLinkUp()) {
    state.SkipWithError("no station link");
    return;
  }
  std::vector<double> latenciesMs;
  for (auto _ : state) {
    station.received.clear();
    QElapsedTimer t;
    t.start();
    link.SendToMs(std::make_unique<TMsComTrouble>(7, QStringLiteral("1234"), 7, QStringLiteral("350"),
                                                  QStringLiteral("00"), QStringLiteral("001")));
    Spin([&] { return station.received.endsWith('\x14'); });
    const double ms = t.nsecsElapsed() / 1e6;
    state.SetIterationTime(ms / 1000.0);
    latenciesMs.push_back(ms);
    Spin([&] { return link.PendingCount() == 0; });
  }
  ReportPercentiles(state, latenciesMs);
}
BENCHMARK(BM_SendToMsToStationLine)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A unit's Contact ID frame over UDP -> the whole receiver (validation, interpreter, log, record
// and database update, queue) -> the receiver line complete at the station, which ACKs at once.
// The station output is the link and supervision without the journal. Pacing is off
// (MsgInvToMonitSoft 0): every event finds the queue idle.
void BM_UnitFrameToStationLine(benchmark::State& state) {
  ResetSettings();
  QTemporaryDir dir;
  const QString dataDir = dir.path() + QLatin1Char('/');
  QFile ini(dataDir + QStringLiteral("appSettings.ini"));
  if (ini.open(QIODevice::WriteOnly)) {
    ini.write("[ReceiverSettings]\nTcpUdpSrvPort=0\n[MsSettings]\nReceiverNumber=7\nLineNumber=7\n"
              "MsgInvToMonitSoft=0\nPingInvToMonitSoft=0\nMsConnectionType=IP\nMsProtocol=AdemcoCid\n"
              "MsIpAddress=127.0.0.1\n");
    ini.close();
  }
  TSystemClock clock;
  TNoEventSounds sounds;
  AckingStation station;
  LinkOutput output;
  {
    TReceiverCore core(dataDir, clock, sounds, TCoreOutlets{.station = &output});
    if (!core.Start()) {
      state.SkipWithError("core did not start");
      return;
    }
    core.settings().MsPort = station.server.serverPort();
    TMsStationLink link(core.settings(), core.log(), sounds, clock);
    TReceiverCommTroubleHooks hooks(core.units(), core.database(), core.log(), clock, core.status(), nullptr);
    TCommTroubleSupervisor supervisor(core.units(), core.settings(), core.database(), core.log(), clock, clock.now(),
                                      [&](std::unique_ptr<TAbstractMsData> e) { link.SendToMs(std::move(e)); }, hooks);
    output.link = &link;
    output.supervisor = &supervisor;
    link.ApplySettings();
    Spin([&] { return link.MsLinkUp(); });
    if (!link.MsLinkUp()) {
      state.SkipWithError("no station link");
      output.link = nullptr;
      return;
    }
    QUdpSocket unit;
    const quint16 port = core.transport().udpPort();
    std::vector<double> latenciesMs;
    quint16 frameId = 1;
    for (auto _ : state) {
      QByteArray plain;
      plain.append(char(0x06)).append('\0').append(char(frameId >> 8)).append(char(frameId & 0xFF));
      ++frameId;
      plain += UnitIdToBytes(0x1234) + QByteArray::fromHex("1A03050E0709") + "1234" + "118113001";
      const QByteArray frame = AddFrameCrc(plain);
      station.received.clear();
      QElapsedTimer t;
      t.start();
      unit.writeDatagram(frame, QHostAddress::LocalHost, port);
      Spin([&] { return station.received.endsWith('\x14'); });
      const double ms = t.nsecsElapsed() / 1e6;
      state.SetIterationTime(ms / 1000.0);
      latenciesMs.push_back(ms);
      Spin([&] { return link.PendingCount() == 0; });
      while (unit.hasPendingDatagrams()) unit.receiveDatagram();
    }
    ReportPercentiles(state, latenciesMs);
    output.link = nullptr;
    output.supervisor = nullptr;
    core.Shutdown();
  }
  ResetSettings();
}
BENCHMARK(BM_UnitFrameToStationLine)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace portiva
