// Frames per second through the complete interpreter (ProcessRecMsg inside the frame lock):
// Contact ID events from 10,000 known units, each answered with an ACK over UDP and its last test
// time written to a real database file, with FullLog off and on.
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <vector>

#include "common/clock.h"
#include "common/file_utils.h"
#include "common/unit_id_codec.h"
#include "receiver/app/receiver_core.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {
namespace {

constexpr int kUnits = 10'000;

// A 28-byte Contact ID event of the unit (account = its ID as 4 hex digits), time 2024-03-05 14:07:09.
QByteArray CidEvent(int unit, quint16 frameId) {
  QByteArray f;
  f.append(char(0x06)).append('\0').append(char(frameId >> 8)).append(char(frameId & 0xFF));
  f += UnitIdToBytes(unit) + QByteArray::fromHex("1803050E0709") + UnitIdText(unit).toLatin1() + "113001003";
  return AddFrameCrc(f);
}

struct Receiver {
  Receiver() : dataDir(dir.path() + QLatin1Char('/')) {
    ResetSettings();
    WriteStringToFile(dataDir + QStringLiteral("appSettings.ini"), "[ReceiverSettings]\nTcpUdpSrvPort=0\n");
    core = std::make_unique<TReceiverCore>(dataDir, clock, sounds);
    core->Start();
    sink.bind(QHostAddress::LocalHost, 0);  // the units' address: ACKs land here and are dropped
    for (int unit = 1; unit <= kUnits; ++unit) frames.push_back(CidEvent(unit, 1));
    // Every unit reports once, so the measured frames come from known units on an unchanged route.
    for (const QByteArray& frame : frames) Interpret(frame);
    core->log().WaitUntilWritten();
  }
  ~Receiver() {
    core->log().WaitUntilWritten();
    core.reset();
    ResetSettings();
  }
  void Interpret(const QByteArray& frame) {
    core->ProcessFrame(kChannelUdp, nullptr, frame, sink.localPort(), QStringLiteral("127.0.0.1"));
  }

  QTemporaryDir dir;
  QString dataDir;
  TSystemClock clock;
  TNoEventSounds sounds;
  std::unique_ptr<TReceiverCore> core;
  QUdpSocket sink;
  std::vector<QByteArray> frames;
};

void BM_CidEventsFromKnownUnits(benchmark::State& state) {
  Receiver receiver;
  receiver.core->settings().FullLog = state.range(0) != 0;
  size_t next = 0;
  for (auto _ : state) {
    receiver.Interpret(receiver.frames[next]);
    if (++next == receiver.frames.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // The lines queued meanwhile are written by the logger's thread, after the timed loop.
  receiver.core->log().WaitUntilWritten();
}
BENCHMARK(BM_CidEventsFromKnownUnits)->ArgName("FullLog")->Arg(0)->Arg(1)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace portiva
