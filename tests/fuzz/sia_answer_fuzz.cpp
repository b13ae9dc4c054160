// Arbitrary bytes as the station's answers to SIA DC-09 messages. The reader must give a verdict
// for anything; the protocol, with events queued, must take an event off only for an ACK, NAK or
// DUH naming a queued account, and never more than one per answer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/station/sia_format.h"
#include "receiver/station/sia_ip_protocol.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/station_fuzz_link.h"

namespace portiva::fuzz {
namespace {

const QString kAccounts[] = {QStringLiteral("1234"), QStringLiteral("ABCDEF12"), QStringLiteral("9999")};

bool IsQueuedAccount(const QString& account) {
  return std::find(std::begin(kAccounts), std::end(kAccounts), account) != std::end(kAccounts);
}

void CheckReading(const TSiaAnswer& answer) {
  Require(answer.Kind == TSiaAnswerKind::Unknown || !answer.Account.isEmpty(), "a known answer without account");
  Require(answer.Account.isEmpty() || (answer.Account.size() >= 3 && answer.Account.size() <= 16),
          "account outside 3..16 characters");
}

}  // namespace
}  // namespace portiva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  using namespace portiva::fuzz;
  EnsureApplication();
  fuzz::CheckReading(ReadSiaAnswer(Bytes(data, size)));

  static auto* shared = new TSettings;  // its comm-trouble table is large: made once, never changed
  TSettings& settings = *shared;
  settings.CTFlood_VantorAccountID = kAccounts[2];
  TManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
  const TMsTimings timings;
  auto owned = std::make_unique<StationFuzzLink>(TMsCommunicationTypeEnum::IP);
  StationFuzzLink& link = *owned;
  TSiaIpProtocol protocol(std::move(owned), TMsSiaIpTokenEnum::ADM_CID, settings, clock, timings);
  link.Open();
  protocol.AddToQueue(StationEvent(kAccounts[0]));
  protocol.AddToQueue(StationEvent(kAccounts[1]));

  FuzzedDataProvider in(data, size);
  while (in.remaining_bytes() > 0) {
    const size_t length = in.ConsumeIntegralInRange<size_t>(1, 64);
    const QByteArray block = QByteArray::fromStdString(in.ConsumeBytesAsString(length));
    clock.advanceMs(timings.siaAckTimeoutMs + 1);  // every wait is over: the head goes out (again)
    link.Open();
    if (protocol.GetQueueCount() == 0) protocol.AddToQueue(StationEvent(kAccounts[0]));
    protocol.ProcessQueue();
    const int before = protocol.GetQueueCount();
    link.Receive(block);
    const int after = protocol.GetQueueCount();
    const TSiaAnswer answer = ReadSiaAnswer(block);
    fuzz::CheckReading(answer);
    Require(after >= before - 1, "one answer took off more than one event");
    if (after < before) {
      Require(answer.Kind == TSiaAnswerKind::Ack || answer.Kind == TSiaAnswerKind::Nak ||
                  answer.Kind == TSiaAnswerKind::Duh,
              "an event taken off without ACK, NAK or DUH");
      Require(fuzz::IsQueuedAccount(answer.Account), "an event taken off by an answer for another account");
    }
  }
  return 0;
}
