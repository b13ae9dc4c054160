/*
 * Drives the modem through a queue of AT commands: only the head is sent, the answer timer waits
 * for its reply, OK or ERROR drops it and sends the next, and a timeout resends it up to kRepeats
 * times before the link is closed. Received bytes are cut into CR LF lines and dispatched by
 * prefix; registration, operator and signal lines update the display and the failure reporter, and
 * listed SMS texts are emitted before their deletion is queued. Three repeating timers only mark a
 * listing or signal query due, and the poll sends it into an empty queue. A restart clears the
 * queue and runs the initialisation again when its timer ends.
 */
#include "receiver/gsm/gsm_modem.h"

#include <exception>

#include "common/ip_text.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_diagnostics.h"
#include "receiver/gsm/gsm_failure_reporter.h"
#include "receiver/gsm/gsm_line_parsers.h"
#include "receiver/log/receiver_log.h"
#include "receiver/station/serial_byte_link.h"
#include "receiver/station/tcp_byte_link.h"

namespace portiva {

namespace {

// The modem's line: its own speed, control lines left as the port opens them.
constexpr TSerialLine kModemLine{115200, false};
// An OK to this command clears the modem failure, and an ERROR to it restarts the modem.
const QString kTextMode = QStringLiteral("AT+CMGF=1");
const QString kNoOperator = QStringLiteral("GSM Operator: N/A");

// Used when the constructor gets no factory; every kind other than COM gets a TCP link to the
// trimmed address.
std::unique_ptr<TByteLink> MakeRealLink(const TGsmLinkTarget& target) {
  if (target.kind == TMsCommunicationTypeEnum::COM) return std::make_unique<TSerialByteLink>(target.name, kModemLine);
  return std::make_unique<TTcpByteLink>(target.name.trimmed(), target.port);
}

}  // namespace

// Ack and restart timers are single-shot, the other three repeat; none starts here, the periodic
// ones start at the first ApplySettings.
TGsmModem::TGsmModem(TSettings& settings, TReceiverLog& log, TGsmFailureReporter& failures, TGsmTimings timings,
                     TGsmLinkFactory makeLink, QObject* parent)
    : QObject(parent),
      settings_(settings),
      log_(log),
      failures_(failures),
      makeLink_(makeLink ? std::move(makeLink) : TGsmLinkFactory(MakeRealLink)) {
  ackTimer_.setSingleShot(true);
  ackTimer_.setInterval(timings.ackMs);
  restartTimer_.setSingleShot(true);
  restartTimer_.setInterval(timings.restartMs);
  pollTimer_.setInterval(timings.pollMs);
  listTimer_.setInterval(timings.listMs);
  signalTimer_.setInterval(timings.signalMs);
  connect(&ackTimer_, &QTimer::timeout, this, &TGsmModem::OnAckTimeout);
  connect(&restartTimer_, &QTimer::timeout, this, &TGsmModem::OnRestartDone);
  connect(&pollTimer_, &QTimer::timeout, this, &TGsmModem::OnPollTick);
  connect(&listTimer_, &QTimer::timeout, this, &TGsmModem::OnListTick);
  connect(&signalTimer_, &QTimer::timeout, this, &TGsmModem::OnSignalTick);
}

TGsmModem::~TGsmModem() {
  // No notifications into a half-destroyed object while the link closes.
  if (link_) link_->disconnect(this);
}

// Exceptions are logged under the place name and swallowed, so a failing line in ParseGsmLine
// leaves the loop in ProcessGsmData running on to the next line.
template <typename Fn>
void TGsmModem::Guard(const char* place, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log_.ReportError(QString::fromLatin1(place), e);
  }
}

// ---- display -------------------------------------------------------------------------------

void TGsmModem::SetStatus(const QString& text, GsmStatusColor color) {
  statusText_ = text;
  statusColor_ = color;
  emit statusChanged(text, color);
}

void TGsmModem::SetOperatorCaption(const QString& caption) {
  operatorCaption_ = caption;
  emit operatorCaptionChanged(caption);
}

void TGsmModem::SetSignalImage(int image) {
  signalImage_ = image;
  emit signalImageChanged(image);
}

void TGsmModem::ShowNoOperator() {
  SetOperatorCaption(kNoOperator);
  SetSignalImage(0);
}

// ---- link ----------------------------------------------------------------------------------

TGsmLinkTarget TGsmModem::TargetOfSettings() const {
  // None and any other kind give the default target, whose kind is None.
  switch (settings_.GsmCommType) {
    case TMsCommunicationTypeEnum::COM:
      return {TMsCommunicationTypeEnum::COM, settings_.GSM_SerialPort, 0};
    case TMsCommunicationTypeEnum::IP:
      return {TMsCommunicationTypeEnum::IP, settings_.GSM_IP, settings_.GSM_Port};
    default:
      return {};
  }
}

void TGsmModem::ApplySettings() {
  // An active poll timer marks the periodic timers as started; Shutdown stops them, so a later
  // call starts them again.
  if (!pollTimer_.isActive()) {
    for (QTimer* timer : {&pollTimer_, &listTimer_, &signalTimer_}) timer->start();
  }
  const TGsmLinkTarget target = TargetOfSettings();
  // Same target: the link is kept, and OpenLink returns at once when it is already open.
  if (link_ && target == target_) return OpenLink();
  if (link_) {
    // A port given up for another port is let go without a report: the new one's opening reports.
    const bool quietly = Serial() && target.kind == TMsCommunicationTypeEnum::COM;
    if (!quietly) CloseLink();
    // Disconnected before the reset, so the destroyed link's close, for a port let go quietly,
    // reaches no handler here.
    link_->disconnect(this);
    link_.reset();
  }
  target_ = target;
  if (target.kind == TMsCommunicationTypeEnum::None) {
    SetStatus(QStringLiteral("Not connected"), GsmStatusColor::Black);
    return;
  }
  // An invalid address leaves no link, so ReconnectTick does nothing until the settings change;
  // the status stays as it was.
  if (target.kind == TMsCommunicationTypeEnum::IP && !IsValidIPPort(target.name, target.port)) return;
  link_ = makeLink_(target);
  connect(link_.get(), &TByteLink::opened, this, &TGsmModem::OnLinkOpened);
  connect(link_.get(), &TByteLink::closed, this, &TGsmModem::OnLinkClosed);
  connect(link_.get(), &TByteLink::error, this,
          [this](const QString&, int code, const QString& reason) { OnLinkError(code, reason); });
  connect(link_.get(), &TByteLink::data, this, &TGsmModem::OnLinkData);
  // The copies cost a rendering of every block: asked for only while the diagnostics are on.
  if (lcGsm().isDebugEnabled()) {
    connect(link_.get(), &TByteLink::debug, this, [](const QString& text) { qCDebug(lcGsm).noquote() << text; });
  }
  OpenLink();
}

void TGsmModem::ReconnectTick() {
  // Only a link that exists and is down is reopened; serial retries are not logged.
  if (linkOpen_ || !link_) return;
  if (!Serial()) log_.LogDisplay(QStringLiteral("[GSM] Trying to connect to IP %1:%2").arg(target_.name).arg(target_.port));
  OpenLink();
}

void TGsmModem::Shutdown() {
  // The link is disconnected before it is freed, so its close runs no handler and sets no status.
  for (QTimer* timer : {&ackTimer_, &pollTimer_, &listTimer_, &signalTimer_, &restartTimer_}) timer->stop();
  if (link_) {
    link_->disconnect(this);
    link_.reset();  // closes without a report
  }
  linkOpen_ = false;
}

void TGsmModem::OpenLink() {
  // Callers only call this with a link made; opening_ brackets Open so that a serial error raised
  // inside it is read as a port that cannot open.
  if (link_->IsOpen()) return;
  initState_ = TGsmInitState::NotInitialised;
  opening_ = true;
  Guard("DoActivateGSMSerialPort", [this] { link_->Open(); });
  opening_ = false;
}

void TGsmModem::CloseLink() {
  Guard("DoActivateGSMSerialPort", [this] {
    // An open link reports its close before Close returns; a TCP connection still being made
    // reports none, and its session ends all the same.
    if (link_->IsOpen()) {
      link_->Close();
    } else if (!Serial()) {
      ShowGsmDisconnected();
    }
  });
}

void TGsmModem::ShowGsmDisconnected() {
  Guard("DoShowDisconnectedGSM", [this] {
    // The queue is emptied, so the next open starts over with InitGsmModem's full sequence.
    linkOpen_ = false;
    registered_ = false;
    initState_ = TGsmInitState::NotInitialised;
    ackTimer_.stop();
    commands_.clear();
    ForgetPartialAnswer();
    SetStatus(QStringLiteral("Disconnected"), GsmStatusColor::Red);
    ShowNoOperator();
  });
}

void TGsmModem::OnLinkOpened() {
  if (Serial()) {
    SetStatus(target_.name + QStringLiteral(" opened"), GsmStatusColor::Green);
    log_.LogDisplay(QStringLiteral("[GSM] Serial Port %1 opened").arg(target_.name));
  } else {
    log_.LogDisplay(QStringLiteral("[GSM] Connected to IP %1:%2").arg(target_.name).arg(target_.port));
  }
  linkOpen_ = true;
  InitGsmModem();
}

void TGsmModem::OnLinkClosed() {
  if (Serial()) {
    log_.LogImportant(QStringLiteral("[GSM] Disconnected from %1").arg(target_.name));
  } else {
    log_.LogDisplay(QStringLiteral("[GSM] Disconnected from IP %1:%2").arg(target_.name).arg(target_.port));
  }
  ShowGsmDisconnected();
}

void TGsmModem::OnLinkError(int code, const QString& reason) {
  // A port that cannot open gets no failure report and no session reset; the 10 s reconnect tries
  // again.
  if (Serial() && opening_) {
    SetStatus(target_.name + QStringLiteral(" closed"), GsmStatusColor::Red);
    log_.LogImportant(QStringLiteral("[GSM] !! CAN NOT OPEN SERIAL PORT %1").arg(target_.name));
    linkOpen_ = false;
    return;
  }
  // An open port that fails (the modem unplugged) or a connection that fails is a modem failure;
  // the reconnect opens the link again once the modem is back.
  if (Serial()) {
    log_.LogImportant(QStringLiteral("[GSM] !! SERIAL PORT %1 FAILED: %2").arg(target_.name, reason));
    OnLinkClosed();
  } else {
    log_.LogImportant(QStringLiteral("[GSM] IP conn Error %1: %2").arg(code).arg(reason));
    ShowGsmDisconnected();
  }
  failures_.SetGsmModemFailure(true);
}

void TGsmModem::OnLinkData(const QByteArray& bytes) {
  // Serial bytes before start-up are dropped; TCP bytes are always taken. Latin-1 maps each byte
  // to one character, so a chunk cut anywhere decodes the same.
  if (Serial() && !startUpFinished_) return;
  ProcessGsmData(QString::fromLatin1(bytes));
}

// ---- command queue -------------------------------------------------------------------------

void TGsmModem::InitGsmModem() {
  SetStatus(QStringLiteral("Initializing"), GsmStatusColor::Black);
  log_.LogDisplay(QStringLiteral("Initializing GSM modem..."));
  initState_ = TGsmInitState::Initialising;
  ackTimer_.stop();
  // Replaces anything queued. The listing comes last: its reaching the head in OnOk marks the
  // modem initialised.
  commands_ = {QStringLiteral("AT"),         QStringLiteral("ATE0"),       QStringLiteral("AT+CGMI"),
               kTextMode,                    QStringLiteral("AT+CNMI=2,1"), QStringLiteral("AT+COPS?"),
               QStringLiteral("AT+CREG=1"),  QStringLiteral("AT+CSQ"),     kListCommand};
  SendGsmCommand(false);
}

void TGsmModem::AddGsmCommand(const QString& text) {
  // Only an identical text counts as queued: a second AT+CSQ is dropped, but AT+CMGD=3 and
  // AT+CMGD=4 both stay.
  if (!commands_.contains(text)) commands_ << text;
}

void TGsmModem::ListSmsNow() {
  AddGsmCommand(kListCommand);
  SendGsmCommand(false);
}

void TGsmModem::SendGsmCommand(bool repeat) {
  if (commands_.isEmpty() || !linkOpen_ || !link_) return;
  // Only the head is sent; it stays queued until OK or ERROR arrives.
  link_->Send(commands_.first().toLatin1() + "\r\n");
  ackTimer_.start();
  // A fresh send sets the count to kRepeats (10); repeats keep the lowered count, so a command is
  // sent at most 11 times before OnAckTimeout gives up.
  if (!repeat) repeatsLeft_ = kRepeats;
}

void TGsmModem::DropGsmCommand() {
  if (!commands_.isEmpty()) commands_.removeFirst();
}

bool TGsmModem::HeadContains(const QString& text) const {
  return !commands_.isEmpty() && commands_.first().contains(text);
}

void TGsmModem::ForgetPartialAnswer() {
  rxBuffer_.Clear();
  smsTextExpected_ = false;
}

void TGsmModem::OnAckTimeout() {
  // During a restart the modem reboots and silence is expected; a timeout then neither repeats nor
  // closes.
  if (restarting_ || !linkOpen_) return;
  if (repeatsLeft_ > 0) {
    --repeatsLeft_;
    ForgetPartialAnswer();
    log_.LogDisplay(QStringLiteral("[GSM] Repeating command..."));
    SendGsmCommand(true);
    return;
  }
  // CloseLink's disconnect report sets "Disconnected" first, so this status is set after it to
  // stay on screen.
  CloseLink();
  SetStatus(QStringLiteral("Not responding"), GsmStatusColor::Red);
  failures_.SetGsmModemFailure(true);
}

// ---- periodic work and restart -------------------------------------------------------------

void TGsmModem::OnListTick() {
  // Ticks only mark work due; OnPollTick sends it.
  if (initState_ == TGsmInitState::Initialised && !restarting_) listDue_ = true;
}

void TGsmModem::OnSignalTick() {
  if (initState_ == TGsmInitState::Initialised && !restarting_ && registered_) signalDue_ = true;
}

void TGsmModem::OnPollTick() {
  if (initState_ != TGsmInitState::Initialised || restarting_) return;
  // Sent only into an empty queue: when both are due, the listing is queued first and the queue is
  // no longer empty, so the signal query waits for a later poll.
  if (commands_.isEmpty() && listDue_) {
    AddGsmCommand(kListCommand);
    SendGsmCommand(false);
    listDue_ = false;
  }
  if (commands_.isEmpty() && signalDue_) {
    AddGsmCommand(QStringLiteral("AT+CSQ"));
    SendGsmCommand(false);
    signalDue_ = false;
  }
}

void TGsmModem::RestartGsmModem() {
  // A call while restarting is ignored; the cleared queue holds only the reset command, sent once
  // since timeouts are ignored until OnRestartDone.
  if (restarting_) return;
  log_.LogImportant(QStringLiteral("[GSM] Restarting modem ..."));
  restartTimer_.start();
  restarting_ = true;
  commands_.clear();
  AddGsmCommand(QStringLiteral("AT+CFUN=1,1"));
  SendGsmCommand(false);
}

void TGsmModem::OnRestartDone() {
  restartTimer_.stop();
  restarting_ = false;
  InitGsmModem();
}

// ---- received lines ------------------------------------------------------------------------

void TGsmModem::ProcessGsmData(const QString& text) {
  Guard("GSM_ProcessRec", [&] {
    // Unfinished text stays in the buffer for the next chunk; each complete line is parsed in
    // arrival order.
    for (const QString& line : rxBuffer_.Append(text)) ParseGsmLine(line);
  });
}

void TGsmModem::ParseGsmLine(const QString& line) {
  Guard("ParseGSMdata", [&] {
    switch (ClassifyGsmLine(line)) {
      // Only marks the listing due; the poll sends it once the queue is empty.
      case GsmLineKind::Cmti:
        listDue_ = true;
        break;
      case GsmLineKind::Wind:
        ParseWIND(line);
        break;
      case GsmLineKind::Creg:
        ParseCREG(line);
        break;
      case GsmLineKind::Started:
        log_.LogDisplay(QStringLiteral("[GSM] Modem started. Waiting for initialization..."));
        break;
      case GsmLineKind::Cmgl:
        ParseATCMGL(line);
        break;
      case GsmLineKind::Cops:
        // The information line stops the answer timeout; the OK after it drops the command.
        ackTimer_.stop();
        ParseATCOPS(line);
        break;
      case GsmLineKind::Csq:
        ackTimer_.stop();
        ParseATCSQ(line);
        break;
      case GsmLineKind::SmsText:
        // A text line is taken only right after a listed SMS header whose text follows, and only
        // once.
        if (smsTextExpected_) {
          smsTextExpected_ = false;
          TakeSmsText(line);
        }
        break;
      case GsmLineKind::Ok:
        OnOk();
        break;
      case GsmLineKind::Error:
        OnError();
        break;
      case GsmLineKind::Other:
        // Unclassified lines are logged as the modem's identity only while AT+CGMI awaits its
        // answer.
        if (HeadContains(QStringLiteral("AT+CGMI"))) log_.LogDisplay(QStringLiteral("[GSM] Modem: %1").arg(line));
        break;
    }
  });
}

void TGsmModem::OnOk() {
  ackTimer_.stop();
  // The check comes before the drop, as it tests the command this OK answers.
  if (HeadContains(kTextMode)) failures_.SetGsmModemFailure(false);
  DropGsmCommand();
  // Example: queue [AT+CSQ, listing]; the OK drops AT+CSQ, the listing is now head, so the state
  // becomes Initialised and the listing is sent.
  if (initState_ == TGsmInitState::Initialising && HeadContains(QStringLiteral("AT+CMGL"))) {
    initState_ = TGsmInitState::Initialised;
    log_.LogDisplay(QStringLiteral("[GSM] Modem initialized."));
  }
  SendGsmCommand(false);
  if (initState_ == TGsmInitState::Initialised) SetStatus(QStringLiteral("Connected"), GsmStatusColor::Green);
}

void TGsmModem::OnError() {
  ackTimer_.stop();
  // An ERROR to any other command drops it and goes on; only text mode or the listing failing
  // restarts the modem.
  if (!HeadContains(kTextMode) && !HeadContains(kListCommand)) {
    DropGsmCommand();
    SendGsmCommand(false);
    return;
  }
  RestartGsmModem();
  SetStatus(QStringLiteral("Restarting modem..."), GsmStatusColor::Red);
  log_.LogImportant(QStringLiteral("[GSM] Restarting Modem..."));
  failures_.SetGsmModemFailure(true);
}

void TGsmModem::ParseCREG(const QString& line) {
  Guard("ParseCREG", [&] {
    const TCregReading reading = ReadCreg(line);
    if (!reading.message.isEmpty()) log_.LogImportant(reading.message);
    // Status 4: the message is logged, but registration and follow-up are left as they were.
    if (reading.skipFollowUp) return;
    if (reading.registered) registered_ = *reading.registered;
    // RestartGsmModem ignores the call while a restart runs, so repeated unregistered reports
    // restart once.
    if (!registered_) {
      ShowNoOperator();
      failures_.SetGsmNetworkFailure(true);
      RestartGsmModem();
    } else if (!restarting_) {
      failures_.SetGsmNetworkFailure(false);
      // Sending only into an empty queue keeps a command already in flight from being sent a
      // second time.
      const bool wasEmpty = commands_.isEmpty();
      AddGsmCommand(QStringLiteral("AT+COPS?"));
      AddGsmCommand(QStringLiteral("AT+CSQ"));
      if (wasEmpty) SendGsmCommand(false);
    }
  });
}

void TGsmModem::ParseATCOPS(const QString& line) {
  Guard("ParseATCOPS", [&] {
    const std::optional<QString> op = ReadCopsOperator(line);
    // No comma means no operator: the registration is taken as lost and the modem restarts.
    if (!op) {
      ShowNoOperator();
      registered_ = false;
      failures_.SetGsmNetworkFailure(true);
      log_.LogImportant(QStringLiteral("[GSM] Network: no connection with GSM Operator."));
      RestartGsmModem();
      return;
    }
    SetOperatorCaption(QStringLiteral("GSM Operator: ") + *op);
    registered_ = true;
    failures_.SetGsmNetworkFailure(false);
  });
}

void TGsmModem::ParseATCSQ(const QString& line) {
  Guard("ParseATCSQ", [&] {
    // While not registered the signal image stays as it was; a value above 99 leaves it unchanged
    // too.
    if (!registered_) return;
    const std::optional<int> value = ReadCsqValue(line);
    if (!value) return;
    if (const std::optional<int> image = SignalImageOf(*value)) SetSignalImage(*image);
  });
}

void TGsmModem::ParseWIND(const QString& line) {
  Guard("ParseWIND", [&] {
    // Indications during a restart are ignored, as the modem is starting up again anyway.
    if (restarting_) return;
    const TWindReading reading = ReadWind(line);
    if (reading.message.isEmpty()) return;
    log_.LogImportant(reading.message);
    if (reading.initialise) InitGsmModem();
  });
}

void TGsmModem::ParseATCMGL(const QString& line) {
  Guard("ParseATCMGL", [&] {
    const TCmglReading reading = ReadCmgl(line);
    // The text line that follows takes this index, so each header overwrites the previous one.
    smsIndex_ = reading.index;
    // An SMS with a text is deleted once its text has been taken care of (TakeSmsText).
    if (reading.textFollows) {
      smsTextExpected_ = true;
    } else {
      // Queued behind the listing still at the head: the listing's OK drops it and sends this
      // deletion.
      AddGsmCommand(QStringLiteral("AT+CMGD=%1").arg(reading.index));
    }
    if (reading.sender) {
      // Each header restarts the answer timeout, so a long listing is not cut short while headers
      // keep arriving.
      ackTimer_.stop();
      smsSender_ = *reading.sender;
      ackTimer_.start();
    }
  });
}

void TGsmModem::TakeSmsText(const QString& line) {
  // An answer can be taken for the wrong command after a repeat, so a deletion's OK does not prove
  // the SMS gone; the modem holds one SMS per index, and a new one there differs in sender or text
  // (units put the event time into it).
  const QString sms = smsSender_ + QLatin1Char('|') + line;
  const QString index = smsIndex_;
  if (handledSms_.value(index) != sms) {
    handledSms_.insert(index, sms);
    emit smsTextReceived(line, smsSender_);
  }
  // The unit forgets an SMS once it is off the modem: deleted only when its event is on disk; not
  // kept, it is handed over again at the next listing.
  auto remove = [this, index] {
    // Released once the listing was answered, the deletion finds the queue idle: nothing would
    // send it (the poll sends only into an empty queue), so it goes now.
    const bool idle = commands_.isEmpty();
    AddGsmCommand(QStringLiteral("AT+CMGD=%1").arg(index));
    if (idle) SendGsmCommand(false);
  };
  // Without a gate the deletion is queued at once; with one it waits for the gate to run remove.
  if (!deletionGate_) return remove();
  deletionGate_(remove, [this, index, sms] {
    // The record is dropped only if the index still holds this SMS, so the next listing hands it
    // over again without erasing a newer SMS's record.
    if (handledSms_.value(index) == sms) handledSms_.remove(index);
  });
}

}  // namespace portiva
