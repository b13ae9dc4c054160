/*
 * Owns the current station protocol, builds or rebuilds it from the settings, and routes events
 * from SendToMs into it. With a journal attached, each event is appended to the journal first.
 * Only a window of about queueWindow journaled events is kept in the protocol's queue; the others
 * are counted in pagedOut_ and loaded back by Refill as the queue drains, starting after
 * lastQueuedId_. The protocol's signals are passed on to the log, to the journal's sent and
 * answered marks, and to the status, link-up, blinking and pending values that the link emits for
 * display.
 */
#include "receiver/station/ms_station_link.h"

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/station/cid_protocol.h"
#include "receiver/station/event_journal.h"
#include "receiver/station/serial_byte_link.h"
#include "receiver/station/sia_ip_protocol.h"
#include "receiver/station/station_diagnostics.h"
#include "receiver/station/tcp_byte_link.h"

#include <climits>
#include <stdexcept>

namespace portiva {

namespace {
constexpr int kNoAnswerSound = 6;
}  // namespace

TMsStationLink::TMsStationLink(TSettings& settings, TReceiverLog& log, TEventSounds& sounds, const TClock& clock,
                               const TMsTimings& timings, QObject* parent)
    : QObject(parent), settings_(settings), log_(log), sounds_(sounds), clock_(clock), timings_(timings) {
  // OnWaitAck starts it for each awaited answer and OnAck stops it, so a timeout means the station
  // did not answer in time.
  timerOnceMsOnline_.setSingleShot(true);
  connect(&timerOnceMsOnline_, &QTimer::timeout, this, &TMsStationLink::OnMsOnlineTimeout);
}

TMsStationLink::~TMsStationLink() {
  // Disconnecting first keeps anything the protocol emits while it is freed from reaching this
  // object during its destruction.
  if (protocol_) protocol_->disconnect(this);
  protocol_.reset();
}

bool TMsStationLink::IsCidLineProtocol() const {
  return protocol_ && protocol_->GetProtocolType() == TMsProtcolEnum::AdemcoCid;
}

void TMsStationLink::AttachJournal(TEventJournal& journal) {
  journal_ = &journal;
  connect(journal_, &TEventJournal::groupLost, this, [this](const QString& why, qint64 firstLostId) {
    try {
      // The units' events of the lost rows were not acknowledged and will come again: out of the
      // queue with them. The receiver's own events stay queued, kept in memory only.
      if (protocol_ && firstLostId > 0) {
        for (auto& data : protocol_->TakePending()) {
          // Example with firstLostId 50: id 52 from unit 3 is dropped; id 52 with Unit -1 is
          // requeued with JournalId 0, so it no longer refers to a journal row; id 40 is requeued
          // unchanged.
          if (data->JournalId >= firstLostId && data->Unit >= 0) continue;
          if (data->JournalId >= firstLostId) data->JournalId = 0;
          protocol_->AddToQueue(std::move(data));
        }
      }
      // The count is read again from the journal rather than adjusted, because the rows counted
      // before may no longer be pending.
      pagedOut_ = journal_->PendingCountAfter(lastQueuedId_);
      ReportNotKept(why);
      UpdatePending();
    } catch (const std::exception& e) {
      log_.ReportError(QStringLiteral("EventJournal"), e);
    }
  });
}

void TMsStationLink::SendToMs(std::unique_ptr<TAbstractMsData> data) {
  try {
    // Without a protocol the event is dropped, and the unique_ptr frees it.
    if (!protocol_ || !data) return;
    if (journal_) {
      // The receiver's own events have no sender to repeat them: kept in memory at least.
      if (!Keep(*data) && data->Unit >= 0) return;
      // Once anything is paged out, every later journaled event is paged out too, even after the
      // queue has room, so that Refill brings them in journal order. Example: queueWindow 1000 and
      // 1000 queued makes pagedOut_ 1; the next event is paged out even with 999 queued.
      if (data->JournalId != 0 && (pagedOut_ > 0 || protocol_->GetQueueCount() >= timings_.queueWindow)) {
        ++pagedOut_;
        UpdatePending();
        return;
      }
      // The highest id queued so far; Refill loads the rows after it.
      lastQueuedId_ = std::max(lastQueuedId_, data->JournalId);
    }
    protocol_->AddToQueue(std::move(data));
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("SendToMs"), e);
  }
}

bool TMsStationLink::Keep(TAbstractMsData& data) {
  // A capacity setting of zero or less counts as 1.
  const qint64 capacity = settings_.EventJournalCapacity > 0 ? settings_.EventJournalCapacity : 1;
  if (journal_->PendingCount() >= capacity) {
    const QString why = QStringLiteral("it holds %1 pending events, its capacity").arg(journal_->PendingCount());
    journal_->FailGroup(why);
    ReportNotKept(why);
    return false;
  }
  const std::optional<qint64> id = journal_->Append(data);
  // Append returns no id when it fails; the journal's LastError gives the reason that is logged.
  if (!id) {
    ReportNotKept(journal_->LastError());
    return false;
  }
  data.JournalId = *id;
  return true;
}

void TMsStationLink::ReportNotKept(const QString& why) {
  const QDateTime now = clock_.now();
  // At most one report per 60 s. The last condition lets a clock set back report at once. Example:
  // last report at 10:05 and now 10:00 gives a negative gap, but 10:05 is after now, so it reports
  // and takes the new time.
  if (lastNotKeptReport_.isValid() && lastNotKeptReport_.msecsTo(now) < 60'000 && lastNotKeptReport_ <= now) return;
  lastNotKeptReport_ = now;
  log_.LogError(QStringLiteral("Event journal cannot keep events (%1): events from units are not acknowledged "
                               "until it can")
                    .arg(why),
                -1);
}

void TMsStationLink::AfterDurable(std::function<void()> action, std::function<void()> lost) {
  if (journal_) {
    // With a journal, both callbacks go to it to run; without one, action runs at once and lost is
    // never called.
    journal_->AfterDurable(std::move(action), std::move(lost));
  } else {
    action();
  }
}

void TMsStationLink::PruneHistory() {
  try {
    if (!journal_) return;
    // EventHistoryDays below 1 counts as 1. Example: 30 prunes rows older than now minus 30 days.
    const QDateTime before = clock_.now().addDays(-qMax(1, settings_.EventHistoryDays));
    // In chunks, so that a large backlog of old rows does not hold the receiver up in one go.
    for (int chunk = 0; chunk < 10 && journal_->Prune(before) > 0; ++chunk) {
    }
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("PruneHistory"), e);
  }
}

void TMsStationLink::Refill() {
  // refilling_ makes any Refill reached from inside the loop below, for instance through a
  // queueChanged signal, return at once.
  if (!journal_ || !protocol_ || pagedOut_ == 0 || refilling_) return;
  const int room = timings_.queueWindow - protocol_->GetQueueCount();
  // The refill waits until half the window is free. Example: with queueWindow 1000, 600 queued
  // leaves room 400 and nothing is loaded; 500 queued loads up to 500.
  if (room < timings_.queueWindow / 2) return;
  refilling_ = true;
  try {
    std::vector<std::unique_ptr<TAbstractMsData>> events = journal_->LoadPending(lastQueuedId_, room);
    // Fewer rows than asked means nothing more is pending, so the count drops to 0. Otherwise it
    // is reduced by the number loaded, never below 0. Example: pagedOut_ 1200 with 500 loaded of
    // 500 leaves 700; 300 loaded of 500 leaves 0.
    pagedOut_ = events.size() < size_t(room) ? 0 : qMax<qint64>(0, pagedOut_ - qint64(events.size()));
    for (auto& data : events) {
      // The id of the last loaded event becomes the point the next LoadPending starts after.
      lastQueuedId_ = data->JournalId;
      protocol_->AddToQueue(std::move(data));
    }
  } catch (...) {
    // Cleared before rethrowing, so one failed load does not block every later refill.
    refilling_ = false;
    throw;
  }
  refilling_ = false;
  UpdatePending();
}

void TMsStationLink::UpdatePending() {
  // Shown count: queued plus paged out, capped at INT_MAX.
  if (protocol_) SetPending(int(qMin<qint64>(protocol_->GetQueueCount() + pagedOut_, INT_MAX)));
}

void TMsStationLink::ApplySettings() {
  try {
    ApplyStationSettings();
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("ApplySettings"), e);
  }
}

// Keep-or-replace test: the protocol's class and its transport's port or address must match the
// settings. On IP, any choice other than SiaIp2013 compares as the CID protocol, as in
// MakeProtocol.
bool TMsStationLink::Matches(const TAbstractMsProtocol& protocol) const {
  const TByteLink* transport = protocol.Transport();
  if (settings_.MsConnectionType == TMsCommunicationTypeEnum::COM) {
    const auto* serial = dynamic_cast<const TSerialByteLink*>(transport);
    return dynamic_cast<const TCidProtocol*>(&protocol) && serial && serial->PortName() == settings_.MsComPort;
  }
  const auto* ip = dynamic_cast<const TTcpByteLink*>(transport);
  const bool sameAddress = ip && ip->Address() == settings_.MsIpAddress && ip->Port() == settings_.MsPort;
  if (settings_.MsProtocol == TMsProtcolEnum::SiaIp2013) {
    return dynamic_cast<const TSiaIpProtocol*>(&protocol) && sameAddress;
  }
  return dynamic_cast<const TCidProtocol*>(&protocol) && sameAddress;
}

std::unique_ptr<TAbstractMsProtocol> TMsStationLink::MakeProtocol() const {
  if (settings_.MsConnectionType == TMsCommunicationTypeEnum::COM) {
    // A serial link always speaks the Contact ID line protocol.
    return std::make_unique<TCidProtocol>(std::make_unique<TSerialByteLink>(settings_.MsComPort), settings_,
                                          clock_, timings_);
  }
  auto transport = std::make_unique<TTcpByteLink>(settings_.MsIpAddress, settings_.MsPort);
  if (settings_.MsProtocol == TMsProtcolEnum::SiaIp2013) {
    return std::make_unique<TSiaIpProtocol>(std::move(transport), settings_.MsSiaIpToken, settings_, clock_,
                                            timings_);
  }
  return std::make_unique<TCidProtocol>(std::move(transport), settings_, clock_, timings_);
}

void TMsStationLink::ApplyStationSettings() {
  Wanted wanted = Wanted::Leave;
  switch (settings_.MsConnectionType) {
    case TMsCommunicationTypeEnum::None:
      wanted = Wanted::Destroy;
      break;
    case TMsCommunicationTypeEnum::COM:
      // Only a protocol that already exists and matches is kept.
      wanted = protocol_ && Matches(*protocol_) ? Wanted::Keep : Wanted::Replace;
      break;
    case TMsCommunicationTypeEnum::IP:
      // An invalid protocol choice leaves wanted at Leave: the current protocol, if any, stays,
      // and none is made.
      if (IsValidChoice(settings_.MsProtocol)) {
        wanted = protocol_ && Matches(*protocol_) ? Wanted::Keep : Wanted::Replace;
      }
      break;
  }

  if (wanted == Wanted::Destroy) {
    DestroyProtocol(nullptr);
    SetBlinking(true);
  } else if (wanted == Wanted::Replace) {
    const bool first = !protocol_;
    std::vector<std::unique_ptr<TAbstractMsData>> pending;
    // Queued events are taken before the old protocol is freed and are requeued in the new one.
    DestroyProtocol(&pending);
    protocol_ = MakeProtocol();
    Subscribe(*protocol_);
    for (auto& data : pending) protocol_->AddToQueue(std::move(data));
    // Only for the first protocol: a replacement inherits the old queue and keeps pagedOut_.
    // Example: 2500 rows pending with a window of 1000 sets pagedOut_ to 2500, and Refill loads
    // 1000, leaving 1500.
    if (first && journal_) {
      // Everything pending is in the journal, older than any new event: the window fills from it.
      lastQueuedId_ = 0;
      pagedOut_ = journal_->PendingCount();
      Refill();
    }
  }

  if (protocol_) {
    protocol_->ArmHeartbeat();
    UpdatePending();
    // Open runs on every apply, for a kept protocol as well.
    protocol_->Transport()->Open();
  } else {
    SetPending(0);
    SetStatus(QString(), TMsStatusColour::Black);
  }
}

void TMsStationLink::DestroyProtocol(std::vector<std::unique_ptr<TAbstractMsData>>* pending) {
  if (!protocol_) return;
  // Closed first so that the close is reported as usual, then unsubscribed and freed.
  protocol_->Transport()->Close();
  protocol_->disconnect(this);
  if (pending) *pending = protocol_->TakePending();
  protocol_.reset();
  // SetLinkUp emits only on change, so nothing is emitted if the close report already marked the
  // link down.
  SetLinkUp(false);
}

void TMsStationLink::Subscribe(TAbstractMsProtocol& p) {
  connect(&p, &TAbstractMsProtocol::important, this, [this](const QString& text) { log_.LogImportant(text, -1); });
  connect(&p, &TAbstractMsProtocol::errorText, this, [this](const QString& text) { log_.LogError(text, -1); });
  connect(&p, &TAbstractMsProtocol::info, this, [this](const QString& text) { log_.LogSystem(text, -1, 0); });
  connect(&p, &TAbstractMsProtocol::failure, this, [this](const QString& place, const QString& message) {
    log_.ReportError(place, std::runtime_error(message.toStdString()));
  });
  // The transport's debug output is written under the lcStation logging category.
  if (p.Transport()) p.Transport()->SetDebugCategory(lcStation());
  connect(&p, &TAbstractMsProtocol::linkDebug, this,
          [](TByteLink*, const QString& text) { qCDebug(lcStation).noquote() << text; });
  connect(&p, &TAbstractMsProtocol::waitAck, this, &TMsStationLink::OnWaitAck);
  connect(&p, &TAbstractMsProtocol::ack, this, &TMsStationLink::OnAck);
  connect(&p, &TAbstractMsProtocol::queueChanged, this, &TMsStationLink::OnQueueChanged);
  connect(&p, &TAbstractMsProtocol::linkOpen, this, &TMsStationLink::OnLinkOpen);
  connect(&p, &TAbstractMsProtocol::linkClose, this, &TMsStationLink::OnLinkClose);
  connect(&p, &TAbstractMsProtocol::linkError, this, &TMsStationLink::OnLinkError);
  connect(&p, &TAbstractMsProtocol::eventSent, this, [this](const TAbstractMsData& data) {
    if (journal_) journal_->MarkSent(data.JournalId);
  });
  connect(&p, &TAbstractMsProtocol::eventAnswered, this,
          [this](const TAbstractMsData& data, TJournalState state, const QString& answer) {
            if (journal_) journal_->MarkAnswered(data.JournalId, state, answer);
          });
}

void TMsStationLink::SetLinkStatus(TByteLink* transport, const QString& serialSuffix,
                                   const QString& tcpText, TMsStatusColour colour) {
  const auto* serial = dynamic_cast<const TSerialByteLink*>(transport);
  // A serial transport shows its port name followed by the suffix; any other transport shows
  // tcpText.
  SetStatus(serial ? serial->PortName() + serialSuffix : tcpText, colour);
}

void TMsStationLink::OnLinkOpen(TByteLink* transport, const QString& text) {
  SetLinkStatus(transport, QStringLiteral(" opened"), QStringLiteral("IP connected"), TMsStatusColour::Green);
  log_.LogDisplay(text, -1);
  SetLinkUp(true);
}

void TMsStationLink::OnLinkClose(TByteLink* transport, const QString& text) {
  SetLinkStatus(transport, QStringLiteral(" closed"), QStringLiteral("IP disconnected"), TMsStatusColour::Red);
  log_.LogImportant(text, -1);
  SetLinkUp(false);
}

void TMsStationLink::OnLinkError(TByteLink* transport, const QString& text, int code) {
  SetLinkStatus(transport, QStringLiteral(" closed"), QStringLiteral("IP socket error %1").arg(code),
                TMsStatusColour::Red);
  log_.LogImportant(text, -1);
  log_.ReportErrorText(text);
  SetLinkUp(false);
}

void TMsStationLink::OnWaitAck(int timeoutMs) { timerOnceMsOnline_.start(timeoutMs); }

void TMsStationLink::OnAck() {
  timerOnceMsOnline_.stop();
  SetBlinking(false);
}

void TMsStationLink::OnMsOnlineTimeout() {
  try {
    SetBlinking(true);
    // At most one sound per clock minute (the minute of the hour), however often the station
    // stays silent.
    const int minute = clock_.now().time().minute();
    if (minute != lastTimeoutMinute_) sounds_.PlayEventSound(kNoAnswerSound);
    lastTimeoutMinute_ = minute;
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("TimerOnce_MSOnlineTime"), e);
  }
}

void TMsStationLink::OnQueueChanged() {
  try {
    Refill();
    // Runs after Refill, so the shown count includes whatever was just loaded.
    UpdatePending();
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("OnQueueChanged"), e);
  }
}

void TMsStationLink::SetLinkUp(bool up) {
  if (msLinkUp_ == up) return;
  msLinkUp_ = up;
  emit msLinkUpChanged(up);
}

void TMsStationLink::SetStatus(const QString& text, TMsStatusColour colour) {
  statusText_ = text;
  // Unlike SetLinkUp and SetBlinking, this and SetPending emit on every call, even when the value
  // is unchanged.
  statusColour_ = colour;
  emit statusChanged(text, colour);
}

void TMsStationLink::SetBlinking(bool blinking) {
  if (msOnlineBlinking_ == blinking) return;
  msOnlineBlinking_ = blinking;
  emit msOnlineChanged(blinking);
}

void TMsStationLink::SetPending(int count) {
  pendingCount_ = count;
  emit pendingChanged(count);
}

}  // namespace portiva
