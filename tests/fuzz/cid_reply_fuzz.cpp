// Arbitrary bytes, split across reads, as the station's replies to Contact ID lines. A queued event
// may go only when a read holds ACK or NAK after its line went out, and at most one per read; a
// request for an acknowledgement is answered with the ACK byte alone.
#include <fuzzer/FuzzedDataProvider.h>

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/station/cid_protocol.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/station_fuzz_link.h"

namespace portiva::fuzz {
namespace {

// The last line sent other than a lone ACK; empty when none.
QByteArray LastLine(const QByteArrayList& sent) {
  for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
    if (*it != QByteArray(1, TCidProtocol::kAck)) return *it;
  }
  return {};
}

}  // namespace
}  // namespace portiva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  using namespace portiva::fuzz;
  EnsureApplication();

  static auto* shared = new TSettings;  // its comm-trouble table is large: made once, never changed
  TSettings& settings = *shared;
  TManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
  const TMsTimings timings;
  auto owned = std::make_unique<StationFuzzLink>(TMsCommunicationTypeEnum::COM);
  StationFuzzLink& link = *owned;
  TCidProtocol protocol(std::move(owned), settings, clock, timings);
  link.Open();
  protocol.AddToQueue(StationEvent(QStringLiteral("1234")));
  protocol.AddToQueue(StationEvent(QStringLiteral("ABCDEF12")));

  FuzzedDataProvider in(data, size);
  while (in.remaining_bytes() > 0) {
    // Either time passes (waits end, the head goes out again) or the reply continues at once.
    if (in.ConsumeBool()) clock.advanceMs(timings.cidAckTimeoutMs + 1);
    if (protocol.GetQueueCount() == 0) protocol.AddToQueue(StationEvent(QStringLiteral("1234")));
    protocol.ProcessQueue();
    const QByteArray read = QByteArray::fromStdString(in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 16)));
    const qsizetype sentBefore = link.sent.size();
    const QByteArray lastLine = LastLine(link.sent);
    const int before = protocol.GetQueueCount();
    link.Receive(read);
    const int after = protocol.GetQueueCount();
    Require(after >= before - 1, "one read took off more than one event");
    if (after < before) {
      Require(read.contains(TCidProtocol::kAck) || read.contains(TCidProtocol::kNak), "an event taken off without ACK or NAK");
      Require(lastLine.startsWith('5') && lastLine.endsWith(TCidProtocol::kDc4), "an event taken off whose line never went out");
    }
    for (qsizetype i = sentBefore; i < link.sent.size(); ++i) {
      const QByteArray& out = link.sent[i];
      Require(out == QByteArray(1, TCidProtocol::kAck) || (out.startsWith('5') && out.endsWith(TCidProtocol::kDc4)),
              "something other than ACK or an event line sent in answer");
    }
  }
  return 0;
}
