/*
 * Sends queued station events as Contact ID lines over a byte link, one at a time. ProcessQueue
 * formats the head of the queue, sends it with DC4 and waits for an answer. DataReceived turns the
 * station's ACK or NAK into HandleAck, which removes the head or keeps it for another try. An '@'
 * or "1100" from the station sets ackOwed_, so the next pass sends a bare ACK before any event.
 * lastSentKind_ ties each answer to what was sent last, so an ACK to a heartbeat removes nothing.
 */
#include "receiver/station/cid_protocol.h"

#include "common/byte_text.h"
#include "common/frame_fields.h"
#include "receiver/config/settings.h"

namespace portiva {

namespace {

QByteArray Latin1(const QString& text) { return text.toLatin1(); }

// "5%.2d%d 18" + account + qualified event + group + zone.
QByteArray CidLine(qint32 receiver, qint32 line, const QString& account, const QString& qualifiedEvent,
                   const QString& group, const QString& zone) {
  return QString::asprintf("5%.2d%d 18", receiver, line).toLatin1() + Latin1(account) + Latin1(qualifiedEvent) +
         Latin1(group) + Latin1(zone);
}

// The account a unit's event carries on a receiver line: an eight-character account is cut to
// its last four characters. Only unit events are Contact ID event records; what the receiver
// raises itself (troubles, restores, floods) keeps its account as set.
QString LineAccount(const QString& account) {
  return account.size() == kLongAccountChars ? account.right(kShortAccountChars) : account;
}

}  // namespace

TCidProtocol::TCidProtocol(std::unique_ptr<TByteLink> transport, TSettings& settings,
                           const TClock& clock, const TMsTimings& timings, QObject* parent)
    : TAbstractMsProtocol(TMsProtcolEnum::AdemcoCid, std::move(transport), settings, clock, timings, parent) {
  // Every add, take or delete on the queue reaches listeners as queueChanged with the new count.
  queue_.OnChange = [this](TListWithEvent<TAbstractMsData>&, int count) { emit queueChanged(count); };
}

TCidProtocol::~TCidProtocol() {
  // The callback is dropped first, so clearing the queue here emits no signal from an object being
  // destroyed.
  queue_.OnChange = nullptr;
  queue_.Clear();
}

QByteArray TCidProtocol::HeartbeatLine() {
  return QByteArray("1011") + QByteArray(11, ' ') + '@' + QByteArray(4, ' ') + kDc4;
}

QByteArray TCidProtocol::BuildHeartbeat(qint32, qint32, const QString&) { return HeartbeatLine(); }

QByteArray TCidProtocol::BuildAck(qint32, qint32, const QString&) { return QByteArray(1, kAck); }

QByteArray TCidProtocol::FormatCidEvent(const TMsCidEvent& e) const {
  return CidLine(e.ReceiverNumber, e.LineNumber, LineAccount(e.Event.Account), e.Event.Event, e.Event.Group, e.Event.Zone);
}

QByteArray TCidProtocol::FormatComTrouble(const TMsComTrouble& e) const {
  // The E before the event code marks a new trouble; FormatComRestore puts R there instead for its
  // restore.
  return CidLine(e.ReceiverNumber, e.LineNumber, e.Account, QStringLiteral("E") + e.EventCode, e.Group, e.Zone);
}

QByteArray TCidProtocol::FormatComRestore(const TMsComRestore& e) const {
  return CidLine(e.ReceiverNumber, e.LineNumber, e.Account, QStringLiteral("R") + e.EventCode, e.Group, e.Zone);
}

QByteArray TCidProtocol::FormatPing(const TMsPing&) const { return HeartbeatLine(); }

void TCidProtocol::AddToQueue(std::unique_ptr<TAbstractMsData> data) {
  // A null item is dropped without touching the queue.
  if (!data) return;
  queue_.Add(std::move(data));
  ProcessQueue();
}

std::vector<std::unique_ptr<TAbstractMsData>> TCidProtocol::TakePending() {
  std::vector<std::unique_ptr<TAbstractMsData>> pending;
  while (queue_.Count() > 0) {
    std::unique_ptr<TAbstractMsData> data = queue_.Take(0);
    // Pings are dropped rather than handed back; every other item goes to the caller in queue
    // order.
    if (!dynamic_cast<TMsPing*>(data.get())) pending.push_back(std::move(data));
  }
  // With the queue handed away, a late ACK must not be taken as the answer to an event.
  lastSentKind_ = SentKind::None;
  return pending;
}

void TCidProtocol::ProcessQueue() {
  TByteLink* transport = Transport();
  if (!transport || !transport->IsOpen() || !MaySendNow()) return;
  // An owed ACK goes before any event, and the pass ends after it, so the event waits for a later
  // pass.
  if (ackOwed_) {
    SendRaw(QByteArray(1, kAck));
    ackOwed_ = false;
    StartPacing(Now());
    return;
  }
  if (queue_.Count() == 0) return;
  const QByteArray text = FormatData(&queue_.Get(0));
  // An empty format leaves the head queued and unsent.
  if (text.isEmpty()) return;
  SendRaw(text + kDc4);
  lastSentKind_ = SentKind::Event;
  // The head stays in the queue until the station answers; only HandleAck removes it.
  emit eventSent(queue_.Get(0));
  StartWait(timings_.cidAckTimeoutMs);
}

void TCidProtocol::Heartbeat() {
  TByteLink* transport = Transport();
  // A heartbeat goes only while the queue is empty, and without the MaySendNow check that
  // ProcessQueue makes.
  if (!transport || queue_.Count() != 0) return;
  transport->Send(HeartbeatLine());
  lastSentKind_ = SentKind::Heartbeat;
  StartWait(timings_.cidAckTimeoutMs);
}

void TCidProtocol::DataReceived(const QByteArray& text) {
  if (text.isEmpty()) return;
  bool understood = false;
  // One block may hold several answers, such as "@" together with an ACK, so each test runs and
  // none of them returns early.
  if (text.contains('@') || text.contains("1100")) {
    ackOwed_ = true;
    ProcessQueue();
    understood = true;
  }
  if (text.contains(kAck)) {
    HandleAck(true);
    understood = true;
  }
  if (text.contains(kNak)) {
    if (queue_.Count() > 0) {
      // The head's line is formatted again for the log, because the sent text is not kept.
      emit important(QStringLiteral("[MS] [CID] Got NACK. %1").arg(ControlCharsToText(FormatData(&queue_.Get(0)))));
    }
    HandleAck(false);
    understood = true;
  }
  if (!understood) {
    emit important(
        QStringLiteral("[MS] [CID] receive unknown data(%1): %2").arg(text.size()).arg(ControlCharsToText(text)));
  }
}

void TCidProtocol::HandleAck(bool accepted) {
  EndWait();
  // An ACK after a heartbeat, or with nothing sent, only ends the wait.
  const bool answered = lastSentKind_ == SentKind::Event && queue_.Count() > 0;
  // Cleared before the queue changes: a refill of the queue may send the next line at once.
  lastSentKind_ = SentKind::None;
  if (!answered) return;
  TAbstractMsData& head = queue_.Get(0);
  if (accepted) {
    emit eventAnswered(head, TJournalState::Delivered, QStringLiteral("ACK"));
    queue_.Delete(0);
  } else if (RefusedForGood(head, QStringLiteral("NAK"))) {
    queue_.Delete(0);
  }
  // The next line goes as soon as the pacing allows, not at the next pass: a backlog drains faster.
  ProcessQueueWhenPaced();
}

}  // namespace portiva
