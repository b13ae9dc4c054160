/*
 * Speaks SIA DC-09 to the monitoring station. AddToQueue gives each entry the next sequence number
 * for its account and queues it; only the head of the queue is ever sent. ProcessQueue sends the
 * head as an ADM-CID frame, or as NULL for a heartbeat, and starts the answer wait. DataReceived
 * reads the reply, and HandleAnswer then removes the head, keeps it or rearms it when account and
 * sequence match. Heartbeats are queued only into an empty queue, and also when the transport
 * opens.
 */
#include "receiver/station/sia_ip_protocol.h"

#include "common/byte_text.h"
#include "receiver/config/settings.h"

namespace portiva {

namespace {

const QByteArray kNullId("NULL");
const QByteArray kAckId("ACK");
// Every event goes out as Contact ID data; there is no SIA-DCS encoding, so that token sends the same.
const QByteArray kCidId("ADM-CID");

QByteArray Latin1(const QString& text) { return text.toLatin1(); }

// "<route>#<account>[#<account>|<qualifier digit><code> <group> <zone>]"
QByteArray CidBody(qint32 receiver, qint32 line, const QString& account, const QByteArray& qualifiedCode,
                   const QString& group, const QString& zone) {
  const QByteArray acc = Latin1(account);
  return SiaRoute(receiver, line) + '#' + acc + "[#" + acc + '|' + qualifiedCode + ' ' + Latin1(group) + ' ' +
         Latin1(zone) + ']';
}

// The event text with its qualifier letter as the digit SIA's Contact ID data uses.
QByteArray QualifierAsDigit(const QString& event) {
  QByteArray text = Latin1(event);
  // E130 becomes 1130 and R130 becomes 3130; any other first character is left as it is.
  if (text.startsWith('E')) text[0] = '1';
  else if (text.startsWith('R')) text[0] = '3';
  return text;
}

}  // namespace

TSiaIpProtocol::TSiaIpProtocol(std::unique_ptr<TByteLink> transport, TMsSiaIpTokenEnum token,
                               TSettings& settings, const TClock& clock, const TMsTimings& timings, QObject* parent)
    : TAbstractMsProtocol(TMsProtcolEnum::SiaIp2013, std::move(transport), settings, clock, timings, parent),
      token_(token) {
  queue_.OnChange = [this](TListWithEvent<TSiaMsData>&, int count) { emit queueChanged(count); };
}

TSiaIpProtocol::~TSiaIpProtocol() {
  // Unhooked first, so that clearing the queue during destruction emits no queueChanged from an
  // object that is going away.
  queue_.OnChange = nullptr;
  queue_.Clear();
}

QByteArray TSiaIpProtocol::BuildHeartbeat(qint32 receiverNumber, qint32 lineNumber, const QString& account) {
  const QByteArray body = SiaRoute(receiverNumber, lineNumber) + '#' + Latin1(account) + "[]";
  // Heartbeats and acknowledgements draw from the same per-account counter as queued events, so
  // each one moves that account's numbering on.
  return SiaFrame(SiaMessagePart(kNullId, sequences_.Next(account), body));
}

QByteArray TSiaIpProtocol::BuildAck(qint32 receiverNumber, qint32 lineNumber, const QString& account) {
  const QByteArray body = SiaRoute(receiverNumber, lineNumber) + '#' + Latin1(account) + "[]";
  return SiaFrame(SiaMessagePart(kAckId, sequences_.Next(account), body));
}

QByteArray TSiaIpProtocol::FormatCidEvent(const TMsCidEvent& e) const {
  return CidBody(e.ReceiverNumber, e.LineNumber, e.Event.Account, QualifierAsDigit(e.Event.Event), e.Event.Group,
                 e.Event.Zone);
}

QByteArray TSiaIpProtocol::FormatComTrouble(const TMsComTrouble& e) const {
  return CidBody(e.ReceiverNumber, e.LineNumber, e.Account, '1' + Latin1(e.EventCode), e.Group, e.Zone);
}

QByteArray TSiaIpProtocol::FormatComRestore(const TMsComRestore& e) const {
  return CidBody(e.ReceiverNumber, e.LineNumber, e.Account, '3' + Latin1(e.EventCode), e.Group, e.Zone);
}

QByteArray TSiaIpProtocol::FormatPing(const TMsPing& ping) const {
  return SiaRoute(ping.ReceiverNumber, ping.LineNumber) + '#' + Latin1(ping.Account) + "[]";
}

void TSiaIpProtocol::AddToQueue(std::unique_ptr<TAbstractMsData> data) {
  if (!data) return;
  auto entry = std::make_unique<TSiaMsData>();
  // The number is fixed here and kept for every resend; HandleAnswer compares the answer's
  // sequence against it.
  entry->Sequence = sequences_.Next(data->Account);
  entry->Data = std::move(data);
  queue_.Add(std::move(entry));
  // ProcessQueue decides whether the head goes out now; a new entry waits behind any earlier one.
  ProcessQueue();
}

std::vector<std::unique_ptr<TAbstractMsData>> TSiaIpProtocol::TakePending() {
  std::vector<std::unique_ptr<TAbstractMsData>> pending;
  while (queue_.Count() > 0) {
    std::unique_ptr<TSiaMsData> entry = queue_.Take(0);
    // Heartbeats are dropped here, so only events pass to a replacing protocol, in queue order.
    if (!dynamic_cast<TMsPing*>(entry->Data.get())) pending.push_back(std::move(entry->Data));
  }
  return pending;
}

void TSiaIpProtocol::ProcessQueue() {
  TByteLink* transport = Transport();
  // Nothing is sent while the link is closed or MaySendNow refuses; the queue waits for a later
  // pass.
  if (!transport || !transport->IsOpen() || !MaySendNow()) return;
  if (queue_.Count() == 0) return;
  TSiaMsData& head = queue_.Get(0);
  // Once all kSends sends have gone without an answer that counts, the transport is closed and the
  // count is rearmed, so the same head is sent again after the link reopens.
  if (head.RetriesLeft == 0) {
    const QString text = QStringLiteral("[MS] [SIA] No Response after %1 times.").arg(TSiaMsData::kSends);
    emit important(text);
    emit errorText(text);
    CloseTransport();
    head.RetriesLeft = TSiaMsData::kSends;
    return;
  }
  --head.RetriesLeft;
  const bool ping = dynamic_cast<const TMsPing*>(head.Data.get()) != nullptr;
  // A heartbeat goes out under NULL and every other entry under ADM-CID, each with the sequence
  // fixed when it was queued.
  SendRaw(SiaFrame(SiaMessagePart(ping ? kNullId : kCidId, head.Sequence, FormatData(head.Data.get()))));
  StartWait(timings_.siaAckTimeoutMs);
  if (!ping) emit eventSent(*head.Data);
}

void TSiaIpProtocol::QueueHeartbeat() {
  AddToQueue(std::make_unique<TMsPing>(settings_.ReceiverNumber, settings_.CTFlood_VantorAccountID,
                                       settings_.LineNumber));
}

void TSiaIpProtocol::Heartbeat() {
  TByteLink* transport = Transport();
  if (!transport || !transport->IsOpen() || queue_.Count() != 0) return;
  // The queue pass that this starts waits for the answer once the NULL has gone out; pacing may
  // hold it back, and a wait started here would then hold it and everything behind it for 20 s.
  QueueHeartbeat();
}

void TSiaIpProtocol::TransportOpened(const QString& text) {
  TAbstractMsProtocol::TransportOpened(text);
  TByteLink* transport = Transport();
  // When nothing is queued, a NULL follows each open, after the base class has handled the open.
  if (transport && transport->IsOpen() && queue_.Count() == 0) QueueHeartbeat();
}

void TSiaIpProtocol::CloseTransport() {
  if (TByteLink* transport = Transport()) transport->Close();
}

void TSiaIpProtocol::DataReceived(const QByteArray& text) {
  // An empty block is handled like a dropped link: the error and important texts are emitted empty
  // and the transport is closed.
  if (text.isEmpty()) {
    emit errorText(QString());
    emit important(QString());
    CloseTransport();
    return;
  }
  const TSiaAnswer answer = ReadSiaAnswer(text);
  // Rendered only for the answers that are reported, not for every ACK.
  const auto shown = [&text] { return ControlCharsToText(text); };
  switch (answer.Kind) {
    case TSiaAnswerKind::Null:
    case TSiaAnswerKind::Ack:
      HandleAnswer(answer);
      break;
    case TSiaAnswerKind::Nak:
      emit important(QStringLiteral("[MS] [SIA] Receive SIA-IP NACK:[%1]").arg(shown()));
      HandleAnswer(answer);
      break;
    case TSiaAnswerKind::Duh:
      emit important(QStringLiteral("[MS] [SIA] Receive SIA-IP DUH message. Ignoring. Msg:[%1]").arg(shown()));
      HandleAnswer(answer);
      break;
    case TSiaAnswerKind::Rsp:
      emit important(
          QStringLiteral("[MS] [SIA] Receive SIA-IP RSP message (not implemented). Ignoring. Msg: [%1]").arg(shown()));
      // RSP does not reach HandleAnswer, so the wait continues and the head stays.
      break;
    case TSiaAnswerKind::Unknown:
      emit important(QStringLiteral("[MS] [SIA] Receive UNKNOWN data:[%1]").arg(shown()));
      emit errorText(QString());
      // Unrecognised data closes the transport; the head stays queued with the sends it has left.
      CloseTransport();
      break;
  }
}

void TSiaIpProtocol::HandleAnswer(const TSiaAnswer& answer) {
  // Any readable answer ends the wait, even one meant for another message, before the match is
  // checked.
  EndWait();
  if (queue_.Count() == 0) return;
  TSiaMsData& head = queue_.Get(0);
  // An answer for another account or sequence leaves the head untouched; for example, ACK 0011
  // while 0012 is at the head is ignored.
  if (answer.Account != head.Data->Account || answer.Sequence != head.Sequence) return;
  const bool ping = dynamic_cast<const TMsPing*>(head.Data.get()) != nullptr;
  switch (answer.Kind) {
    case TSiaAnswerKind::Ack:
      if (!ping) emit eventAnswered(*head.Data, TJournalState::Delivered, QStringLiteral("ACK"));
      queue_.Delete(0);
      break;
    case TSiaAnswerKind::Nak:
    case TSiaAnswerKind::Duh:
      if (ping) {
        // A refused heartbeat is dropped only once its sends are used up; otherwise it goes out
        // again.
        if (head.RetriesLeft == 0) queue_.Delete(0);
      } else if (RefusedForGood(*head.Data, answer.Kind == TSiaAnswerKind::Nak ? QStringLiteral("NAK")
                                                                                 : QStringLiteral("DUH"))) {
        queue_.Delete(0);
      } else {
        head.RetriesLeft = TSiaMsData::kSends;  // the resends after a refusal are not "no response"
      }
      break;
    default:  // NULL: the head stays and goes out again
      break;
  }
  // The next message goes as soon as the pacing allows, not at the next pass.
  ProcessQueueWhenPaced();
}

}  // namespace portiva
