/*
 * Implements the shared machinery of the monitoring-station protocols. The constructor wires the
 * transport's signals and four timers to handlers that run through Guarded, so an exception turns
 * into a failure signal instead of leaving the handler. Sending is gated by two deadlines read
 * from the injected clock: ackDeadline_, which StartWait sets and EndWait clears, and
 * nextSendTime_, which StartPacing sets. After an answer, ProcessQueueWhenPaced runs the derived
 * class's ProcessQueue once the pacing has ended. RefusedForGood counts refusals on the event
 * itself and reports the resulting journal state through eventAnswered.
 */
#include "receiver/station/ms_protocol.h"

#include "common/byte_text.h"
#include "common/clock.h"
#include "receiver/config/settings.h"

namespace portiva {

namespace {
// Only SiaIp2013 gets the SIA prefix; every other protocol type gets the CID one.
QString PrefixOf(TMsProtcolEnum type) {
  return type == TMsProtcolEnum::SiaIp2013 ? QStringLiteral("[MS] [SIA] ") : QStringLiteral("[MS] [CID] ");
}
}  // namespace

TAbstractMsProtocol::TAbstractMsProtocol(TMsProtcolEnum protocolType,
                                         std::unique_ptr<TByteLink> transport,
                                         TSettings& settings, const TClock& clock, const TMsTimings& timings,
                                         QObject* parent)
    : QObject(parent),
      settings_(settings),
      clock_(clock),
      timings_(timings),
      protocolType_(protocolType),
      prefix_(PrefixOf(protocolType)),
      transport_(std::move(transport)) {
  // Without a transport nothing is connected, but the timers are still set up; SendRaw and the
  // reconnect handler then do nothing.
  if (transport_) {
    TByteLink* t = transport_.get();
    connect(t, &TByteLink::data, this,
            [this](const QByteArray& text) { Guarded("MsDataReceived", [&] { DataReceived(text); }); });
    connect(t, &TByteLink::opened, this,
            [this](const QString& text) { Guarded("MsLinkOpen", [&] { TransportOpened(text); }); });
    // The closed, error and debug handlers capture t so that listeners connected to the protocol
    // still learn which transport spoke.
    connect(t, &TByteLink::closed, this, [this, t](const QString& text) {
      Guarded("MsLinkClose", [&] { emit linkClose(t, prefix_ + text); });
    });
    connect(t, &TByteLink::error, this, [this, t](const QString& text, int code) {
      Guarded("MsLinkError", [&] { emit linkError(t, prefix_ + text, code); });
    });
    connect(t, &TByteLink::debug, this, [this, t](const QString& text) {
      Guarded("MsLinkDebug", [&] { emit linkDebug(t, prefix_ + text); });
    });
  }
  heartbeatTimer_.setTimerType(Qt::PreciseTimer);
  connect(&heartbeatTimer_, &QTimer::timeout, this, [this] { Guarded("MsHeartbeat", [this] { Heartbeat(); }); });
  ArmHeartbeat();
  queueTimer_.setTimerType(Qt::PreciseTimer);
  connect(&queueTimer_, &QTimer::timeout, this, [this] { Guarded("ProcessQueue", [this] { ProcessQueue(); }); });
  // The queue pass repeats every queuePassMs (100 ms by default) whether or not answers come, so a
  // send that MaySendNow held back is retried by the next pass at the latest.
  queueTimer_.start(timings_.queuePassMs);
  pacingTimer_.setTimerType(Qt::PreciseTimer);
  // Single shot: only ProcessQueueWhenPaced arms it, once per pacing wait.
  pacingTimer_.setSingleShot(true);
  connect(&pacingTimer_, &QTimer::timeout, this, [this] { Guarded("ProcessQueue", [this] { ProcessQueueWhenPaced(); }); });
  connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
    Guarded("MsReconnect", [this] {
      if (transport_ && !transport_->IsOpen()) transport_->Open();
    });
  });
  // Every reconnectMs (10 s by default) a closed transport is opened again; an open one is left
  // alone.
  reconnectTimer_.start(timings_.reconnectMs);
}

TAbstractMsProtocol::~TAbstractMsProtocol() {
  heartbeatTimer_.stop();
  queueTimer_.stop();
  pacingTimer_.stop();
  reconnectTimer_.stop();
  if (transport_) {
    // Connections to this object go first, so the Close below reaches none of its handlers while
    // it is being destroyed.
    transport_->disconnect(this);
    transport_->Close();
  }
  // The derived class has discarded its queue already; the transport goes with transport_.
}

void TAbstractMsProtocol::ArmHeartbeat() {
  const int seconds = settings_.PingInvToMonitSoft;
  if (seconds == 0) {
    heartbeatTimer_.stop();
    return;
  }
  // Example: PingInvToMonitSoft 30 with heartbeatSecondMs 1000 gives a 30000 ms period.
  const int intervalMs = seconds * timings_.heartbeatSecondMs;
  // Calling start again would restart the countdown, so applying unchanged settings would keep
  // pushing the next heartbeat back.
  if (heartbeatTimer_.isActive() && heartbeatTimer_.interval() == intervalMs) return;
  heartbeatTimer_.start(intervalMs);
}

TMsCommunicationTypeEnum TAbstractMsProtocol::GetCommType() const {
  return transport_ ? transport_->CommType() : TMsCommunicationTypeEnum::None;
}

void TAbstractMsProtocol::SendRaw(const QByteArray& text) {
  if (transport_ && transport_->IsOpen()) transport_->Send(text);
}

void TAbstractMsProtocol::TransportOpened(const QString& text) { emit linkOpen(transport_.get(), prefix_ + text); }

QDateTime TAbstractMsProtocol::Now() const { return clock_.now(); }

bool TAbstractMsProtocol::MaySendNow() const {
  const QDateTime now = Now();
  // A null QDateTime is invalid and never blocks. Example: an answer awaited until 10:00:02 with
  // the clock at 10:00:01 gives false.
  if (ackDeadline_.isValid() && now < ackDeadline_) return false;
  if (nextSendTime_.isValid() && now < nextSendTime_) return false;
  return true;
}

// Example: timeoutMs 2000 and MsgInvToMonitSoft 500 give an answer deadline at now+2000 and a
// pacing end at now+500; sending stays blocked until the answer clears the deadline or the 2 s
// pass.
void TAbstractMsProtocol::StartWait(int timeoutMs) {
  const QDateTime now = Now();
  ackDeadline_ = now.addMSecs(timeoutMs);
  emit waitAck(timeoutMs);
  StartPacing(now);
}

void TAbstractMsProtocol::EndWait() {
  // Only the answer deadline is cleared; the pacing started by StartWait still holds.
  ackDeadline_ = QDateTime();
  emit ack();
}

void TAbstractMsProtocol::StartPacing(const QDateTime& now) { nextSendTime_ = now.addMSecs(settings_.MsgInvToMonitSoft); }

void TAbstractMsProtocol::ProcessQueueWhenPaced() {
  // The clock may run apart from the timer (a test's clock, a clock set back): a timer that ends
  // early arms itself again for what is left.
  const qint64 leftMs = nextSendTime_.isValid() ? Now().msecsTo(nextSendTime_) : 0;
  if (leftMs > 0) {
    // Example: 300 ms left arms the timer for 300 ms. With the clock set back an hour, leftMs is
    // huge, but the cap at MsgInvToMonitSoft makes the timer check again after one interval rather
    // than after an hour.
    pacingTimer_.start(int(qMin<qint64>(leftMs, settings_.MsgInvToMonitSoft)));
    return;
  }
  // Stopping covers a direct call made while the timer is armed, so that armed timer does not
  // start a second pass.
  pacingTimer_.stop();
  ProcessQueue();
}

bool TAbstractMsProtocol::RefusedForGood(TAbstractMsData& data, const QString& answer) {
  // With kResendsAfterRefusal at 3, refusals one to three return false and leave the event
  // Pending; the fourth makes Refusals 4 and marks it Refused.
  if (++data.Refusals <= kResendsAfterRefusal) {
    emit eventAnswered(data, TJournalState::Pending, answer);
    return false;
  }
  // The event is formatted again through FormatData only for this log line, with its control
  // characters rendered as text.
  emit important(prefix_ + QStringLiteral("Refused by the station %1 times (%2), kept as refused: [Account %3] [%4]")
                               .arg(data.Refusals)
                               .arg(answer, data.Account, ControlCharsToText(FormatData(&data))));
  emit eventAnswered(data, TJournalState::Refused, answer);
  return true;
}

}  // namespace portiva
