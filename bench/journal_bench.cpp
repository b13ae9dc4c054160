// The event journal: Contact ID events/s through the whole receiver's interpreter with every event
// written to the journal (one group commit and disk sync per 1,000 frames, as a busy event-loop
// turn gives), the unit's ACK latency at 1,000 events/s over UDP beside that of pings, the start-up
// replay of 1,000,000 pending events, and the journal's size per 1,000,000 events.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/receiver_app.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/event_journal.h"
#include "receiver/station/ms_station_link.h"
#include "tools/unitsim/unit_frames.h"

namespace portiva {
namespace {

constexpr int kUnits = 1'000;

QByteArray EventFrame(int unit, quint16 frameId, const QDateTime& now) {
  const QByteArray account = QByteArray::number(unit, 16).toUpper().rightJustified(4, '0');
  return unitsim::SealFrame(unitsim::CidEventFrame(unit, frameId, now, account, {'1', "130", "01", "003"}), {});
}

// The whole receiver on free ports; its station is configured but away, so every event waits in
// the journal as it would during a storm.
struct Receiver {
  Receiver() : dataDir(dir.path() + QLatin1Char('/')) {
    ResetSettings();
    WriteStringToFile(dataDir + QStringLiteral("appSettings.ini"),
                      "[General]\nFullLog=0\n[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n"
                      "[ReceiverSettings]\nTcpUdpSrvPort=0\n[MsSettings]\nMsConnectionType=IP\n"
                      "MsIpAddress=127.0.0.1\nMsPort=9\nMsProtocol=AdemcoCid\nPingInvToMonitSoft=0\n");
    app = std::make_unique<TReceiverApp>(dataDir, clock, sounds);
    app->Start();
    sink.bind(QHostAddress::LocalHost, 0);
    // Every unit reports once, so the measured frames come from known units on an unchanged route.
    for (int unit = 1; unit <= kUnits; ++unit) Interpret(EventFrame(unit, 1, clock.now()));
    QCoreApplication::processEvents();
    app->core().log().WaitUntilWritten();
  }
  void Interpret(const QByteArray& frame) {
    app->core().ProcessFrame(kChannelUdp, nullptr, frame, sink.localPort(), QStringLiteral("127.0.0.1"));
  }
  ~Receiver() {
    app->core().log().WaitUntilWritten();
    app.reset();
    ResetSettings();
  }

  QTemporaryDir dir;
  QString dataDir;
  TSystemClock clock;
  TNoEventSounds sounds;
  std::unique_ptr<TReceiverApp> app;
  QUdpSocket sink;  // the units' address: ACKs land here
};

void BM_EventsThroughInterpreterWithJournal(benchmark::State& state) {
  Receiver r;
  std::vector<QByteArray> frames;
  for (int unit = 1; unit <= kUnits; ++unit) frames.push_back(EventFrame(unit, 1, r.clock.now()));
  size_t next = 0;
  int inTurn = 0;
  for (auto _ : state) {
    r.Interpret(frames[next]);
    if (++next == frames.size()) next = 0;
    if (++inTurn == 1000) {
      inTurn = 0;
      QCoreApplication::processEvents();  // the turn ends: one commit, one sync, the ACKs go out
    }
  }
  QCoreApplication::processEvents();
  state.counters["events/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventsThroughInterpreterWithJournal)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A unit at 1,000 frames/s over UDP: time from sending each frame to its ACK. Argument 1: Contact
// ID events, whose ACK waits for the event's group commit and disk sync; 0: pings, answered at once,
// the yardstick of the same run.
void BM_AckLatencyAt1000FramesPerSecond(benchmark::State& state) {
  const bool events = state.range(0) == 1;
  Receiver r;
  const quint16 port = r.app->core().transport().udpPort();
  QUdpSocket unit;
  unit.bind(QHostAddress::LocalHost, 0);
  std::vector<double> latenciesMs;
  constexpr int kPacedMs = 4000;
  quint16 frameId = 0;
  for (auto _ : state) {
    std::map<quint16, qint64> sentAt;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&unit, &QUdpSocket::readyRead, [&] {
      while (unit.hasPendingDatagrams()) {
        const unitsim::TReceiverFrame answer = unitsim::ReadReceiverFrame(unit.receiveDatagram().data(), {});
        const auto it = sentAt.find(answer.frameId);
        if (answer.type == 0x01 && it != sentAt.end()) {
          // The first round of units moves each one's route to this socket: not measured.
          if (answer.frameId > kUnits) latenciesMs.push_back(double(clock.nsecsElapsed() - it->second) / 1e6);
          sentAt.erase(it);
        }
      }
    });
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
      ++frameId;
      sentAt[frameId] = clock.nsecsElapsed();
      const int from = 1 + frameId % kUnits;
      const QByteArray frame = events ? EventFrame(from, frameId, r.clock.now())
                                      : unitsim::SealFrame(unitsim::PingFrame(from, frameId), {});
      unit.writeDatagram(frame, QHostAddress::LocalHost, port);
    });
    pace.start(1);
    while (clock.elapsed() < kPacedMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    pace.stop();
    while (clock.elapsed() < kPacedMs + 500) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    unit.disconnect();
    state.counters["unanswered"] = double(sentAt.size());
  }
  std::sort(latenciesMs.begin(), latenciesMs.end());
  if (latenciesMs.empty()) {
    state.SkipWithError("no ACK came back");
    return;
  }
  state.counters["frames/s"] = double(frameId) * 1000.0 / kPacedMs;
  state.counters["acks"] = double(latenciesMs.size());
  state.counters["p50_ms"] = latenciesMs[latenciesMs.size() / 2];
  state.counters["p99_ms"] = latenciesMs[latenciesMs.size() * 99 / 100];
}
BENCHMARK(BM_AckLatencyAt1000FramesPerSecond)
    ->ArgName("event")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Start-up with 1,000,000 pending events in the journal: opening it and queuing the first window
// (the rest is read as the window empties). Also the file size for those events.
void BM_ReplayOfAMillionPendingEvents(benchmark::State& state) {
  constexpr int kPending = 1'000'000;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Events.db"));
  TSystemClock clock;
  {
    TEventJournal journal(path, clock);
    journal.Open();
    for (int i = 0; i < kPending; ++i) {
      TMsCidEvent event(7, QStringLiteral("1234"), 7,
                        TCidEventRecord{clock.now(), QStringLiteral("1234"), QStringLiteral("E130"),
                                        QStringLiteral("01"), QString::number(i % 1000).rightJustified(3, '0')});
      event.Unit = i % 65535;
      journal.Append(event);
      if (i % 100'000 == 99'999) journal.Commit();
    }
    journal.Commit();
  }
  state.counters["MB_per_1M"] = double(QFileInfo(path).size()) / 1e6 * (1e6 / kPending);
  ResetSettings();
  TSettings& settings = GetSettings();
  settings.MsConnectionType = TMsCommunicationTypeEnum::IP;
  settings.MsIpAddress = QStringLiteral("127.0.0.1");
  settings.MsPort = 9;
  settings.MsProtocol = TMsProtcolEnum::AdemcoCid;
  TNoEventSounds sounds;
  TReceiverLog log(dir.path() + QLatin1Char('/'), clock, sounds, nullptr);
  for (auto _ : state) {
    TEventJournal journal(path, clock);
    journal.Open();
    TMsStationLink link(settings, log, sounds, clock);
    link.AttachJournal(journal);
    link.ApplySettings();
    state.counters["pending"] = link.PendingCount();
  }
  log.WaitUntilWritten();
  ResetSettings();
}
BENCHMARK(BM_ReplayOfAMillionPendingEvents)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace portiva
