#include "receiver/gsm/gsm_modem.h"

#include <QSerialPort>
#include <QTcpSocket>
#include <exception>

#include "common/ip_text.h"
#include "common/socket_os_error.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_failure_reporter.h"
#include "receiver/gsm/gsm_line_parsers.h"
#include "receiver/log/receiver_log.h"
#include "receiver/station/serial_link_error.h"

namespace portiva {

namespace {

constexpr qint32 kBaudRate = 115200;
const QString kTextMode = QStringLiteral("AT+CMGF=1");
const QString kNoOperator = QStringLiteral("GSM Operator: N/A");

}  // namespace

TGsmModem::TGsmModem(TSettings& settings, ReceiverLog& log, TGsmFailureReporter& failures, TGsmTimings timings,
                     QObject* parent)
    : QObject(parent),
      settings_(settings),
      log_(log),
      failures_(failures),
      serialPort_(new QSerialPort(this)),
      socket_(new QTcpSocket(this)) {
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
  pollTimer_.start();
  listTimer_.start();
  signalTimer_.start();

  connect(serialPort_, &QSerialPort::readyRead, this, &TGsmModem::OnSerialData);
  connect(serialPort_, &QSerialPort::errorOccurred, this, &TGsmModem::OnSerialError);
  connect(socket_, &QTcpSocket::connected, this, &TGsmModem::OnSocketConnected);
  connect(socket_, &QTcpSocket::disconnected, this, &TGsmModem::OnSocketDisconnected);
  connect(socket_, &QTcpSocket::readyRead, this, &TGsmModem::OnSocketData);
  connect(socket_, &QTcpSocket::errorOccurred, this, &TGsmModem::OnSocketError);
}

TGsmModem::~TGsmModem() {
  // No notifications into a half-destroyed object while the children close.
  serialPort_->disconnect(this);
  socket_->disconnect(this);
}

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

// ---- links ---------------------------------------------------------------------------------

void TGsmModem::ApplySettings() {
  switch (settings_.GsmCommType) {
    case TMsCommunicationTypeEnum::IP:
      // A link of the other kind is let go, so that one link alone feeds the driver.
      if (serialPort_->isOpen()) CloseGsmSerialPort();
      OpenGsmTcp();
      break;
    case TMsCommunicationTypeEnum::COM:
      if (socket_->state() != QAbstractSocket::UnconnectedState) CloseGsmTcp();
      OpenGsmSerialPort();
      break;
    default:
      if (serialPort_->isOpen()) CloseGsmSerialPort();
      if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
      SetStatus(QStringLiteral("Not connected"), GsmStatusColor::Black);
      break;
  }
}

void TGsmModem::ReconnectTick() {
  if (linkOpen_) return;
  if (settings_.GsmCommType == TMsCommunicationTypeEnum::COM) {
    OpenGsmSerialPort();
  } else if (settings_.GsmCommType == TMsCommunicationTypeEnum::IP && IsValidIPPort(settings_.GSM_IP, settings_.GSM_Port)) {
    log_.LogDisplay(QStringLiteral("[GSM] Trying to connect to IP %1:%2").arg(settings_.GSM_IP).arg(settings_.GSM_Port));
    OpenGsmTcp();
  }
}

void TGsmModem::Shutdown() {
  for (QTimer* timer : {&ackTimer_, &pollTimer_, &listTimer_, &signalTimer_, &restartTimer_}) timer->stop();
  serialPort_->disconnect(this);
  socket_->disconnect(this);
  if (serialPort_->isOpen()) serialPort_->close();
  socket_->abort();
  linkOpen_ = false;
}

void TGsmModem::OpenGsmSerialPort() {
  Guard("DoActivateGSMSerialPort", [this] {
    const QString name = settings_.GSM_SerialPort;
    if (serialPort_->isOpen() && serialPort_->portName() == name) return;
    initState_ = 0;
    if (serialPort_->isOpen()) serialPort_->close();
    serialPort_->setPortName(name);
    serialPort_->setBaudRate(kBaudRate);
    if (serialPort_->open(QIODevice::ReadWrite)) {
      SetStatus(name + QStringLiteral(" opened"), GsmStatusColor::Green);
      log_.LogDisplay(QStringLiteral("[GSM] Serial Port %1 opened").arg(name));
      linkOpen_ = true;
      InitGsmModem();
    } else {
      SetStatus(name + QStringLiteral(" closed"), GsmStatusColor::Red);
      log_.LogImportant(QStringLiteral("[GSM] !! CAN NOT OPEN SERIAL PORT %1").arg(name));
      linkOpen_ = false;
    }
  });
}

void TGsmModem::CloseGsmSerialPort() {
  Guard("DoActivateGSMSerialPort", [this] {
    serialPort_->close();
    linkOpen_ = false;
    SetStatus(QStringLiteral("Disconnected"), GsmStatusColor::Red);
    log_.LogImportant(QStringLiteral("[GSM] Disconnected from %1").arg(serialPort_->portName()));
    initState_ = 0;
    ackTimer_.stop();
    commands_.clear();
    ForgetPartialAnswer();
    ShowNoOperator();
    registered_ = false;
  });
}

void TGsmModem::OpenGsmTcp() {
  const QString address = settings_.GSM_IP;
  const int port = settings_.GSM_Port;
  const bool open = socket_->state() != QAbstractSocket::UnconnectedState;
  if (open && socketAddress_ == address && socketPort_ == port) return;
  if (open) CloseGsmTcp();
  if (!IsValidIPPort(address, port)) return;
  socketAddress_ = address;
  socketPort_ = port;
  socket_->connectToHost(address.trimmed(), quint16(port));
}

void TGsmModem::CloseGsmTcp() {
  Guard("DoActivateGSMSerialPort", [this] {
    socket_->abort();
    ShowGsmDisconnected();
  });
}

void TGsmModem::ShowGsmDisconnected() {
  Guard("DoShowDisconnectedGSM", [this] {
    linkOpen_ = false;
    registered_ = false;
    initState_ = 0;
    ackTimer_.stop();
    commands_.clear();
    ForgetPartialAnswer();
    SetStatus(QStringLiteral("Disconnected"), GsmStatusColor::Red);
    ShowNoOperator();
  });
}

void TGsmModem::CloseLink() {
  if (settings_.GsmCommType == TMsCommunicationTypeEnum::COM) {
    CloseGsmSerialPort();
  } else if (settings_.GsmCommType == TMsCommunicationTypeEnum::IP) {
    CloseGsmTcp();
  }
}

void TGsmModem::OnSerialData() {
  const QByteArray data = serialPort_->readAll();
  if (!startUpFinished_ || settings_.GsmCommType != TMsCommunicationTypeEnum::COM) return;
  ProcessGsmData(QString::fromLatin1(data));
}

void TGsmModem::OnSerialError(QSerialPort::SerialPortError error) {
  // Errors while opening are reported by OpenGsmSerialPort; an open port that fails (the modem
  // unplugged) is a modem failure: closed, and opened again by the reconnect once it is back.
  if (!serialPort_->isOpen() || !IsSerialLinkLost(error)) return;
  log_.LogImportant(
      QStringLiteral("[GSM] !! SERIAL PORT %1 FAILED: %2").arg(serialPort_->portName(), serialPort_->errorString()));
  serialPort_->clearError();
  CloseGsmSerialPort();
  failures_.SetGsmModemFailure(true);
}

void TGsmModem::OnSocketConnected() {
  linkOpen_ = true;
  log_.LogDisplay(QStringLiteral("[GSM] Connected to IP %1:%2").arg(socketAddress_).arg(socketPort_));
  InitGsmModem();
}

void TGsmModem::OnSocketDisconnected() {
  log_.LogDisplay(QStringLiteral("[GSM] Disconnected from IP %1:%2").arg(socketAddress_).arg(socketPort_));
  ShowGsmDisconnected();
}

void TGsmModem::OnSocketError(QAbstractSocket::SocketError error) {
  // A peer that closes the connection is a disconnect, reported by OnSocketDisconnected.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  const TOsSocketError os = OsSocketError(error, socket_->errorString());
  log_.LogImportant(QStringLiteral("[GSM] IP conn Error %1: %2").arg(os.number).arg(os.text));
  socket_->abort();
  ShowGsmDisconnected();
  failures_.SetGsmModemFailure(true);
}

void TGsmModem::OnSocketData() { ProcessGsmData(QString::fromLatin1(socket_->readAll())); }

// ---- command queue -------------------------------------------------------------------------

void TGsmModem::InitGsmModem() {
  SetStatus(QStringLiteral("Initializing"), GsmStatusColor::Black);
  log_.LogDisplay(QStringLiteral("Initializing GSM modem..."));
  initState_ = 1;
  ackTimer_.stop();
  commands_ = {QStringLiteral("AT"),         QStringLiteral("ATE0"),       QStringLiteral("AT+CGMI"),
               kTextMode,                    QStringLiteral("AT+CNMI=2,1"), QStringLiteral("AT+COPS?"),
               QStringLiteral("AT+CREG=1"),  QStringLiteral("AT+CSQ"),     kListCommand};
  SendGsmCommand(false);
}

void TGsmModem::AddGsmCommand(const QString& text) {
  if (!commands_.contains(text)) commands_ << text;
}

void TGsmModem::SendGsmCommand(bool repeat) {
  if (commands_.isEmpty() || !linkOpen_) return;
  const QByteArray bytes = commands_.first().toLatin1() + "\r\n";
  if (settings_.GsmCommType == TMsCommunicationTypeEnum::COM) {
    serialPort_->write(bytes);
  } else if (socket_->state() == QAbstractSocket::ConnectedState) {
    socket_->write(bytes);
  }
  ackTimer_.start();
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
  if (restarting_ || !linkOpen_) return;
  if (repeatsLeft_ > 0) {
    --repeatsLeft_;
    ForgetPartialAnswer();
    log_.LogDisplay(QStringLiteral("[GSM] Repeating command..."));
    SendGsmCommand(true);
    return;
  }
  CloseLink();
  SetStatus(QStringLiteral("Not responding"), GsmStatusColor::Red);
  failures_.SetGsmModemFailure(true);
}

// ---- periodic work and restart -------------------------------------------------------------

void TGsmModem::OnListTick() {
  if (initState_ == 2 && !restarting_) listDue_ = true;
}

void TGsmModem::OnSignalTick() {
  if (initState_ == 2 && !restarting_ && registered_) signalDue_ = true;
}

void TGsmModem::OnPollTick() {
  if (initState_ != 2 || restarting_) return;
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
    for (const QString& line : rxBuffer_.Append(text)) ParseGsmLine(line);
  });
}

void TGsmModem::ParseGsmLine(const QString& line) {
  Guard("ParseGSMdata", [&] {
    switch (ClassifyGsmLine(line)) {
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
        ackTimer_.stop();
        ParseATCOPS(line);
        break;
      case GsmLineKind::Csq:
        ackTimer_.stop();
        ParseATCSQ(line);
        break;
      case GsmLineKind::SmsText:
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
        if (HeadContains(QStringLiteral("AT+CGMI"))) log_.LogDisplay(QStringLiteral("[GSM] Modem: %1").arg(line));
        break;
    }
  });
}

void TGsmModem::OnOk() {
  ackTimer_.stop();
  if (HeadContains(kTextMode)) failures_.SetGsmModemFailure(false);
  DropGsmCommand();
  if (initState_ == 1 && HeadContains(QStringLiteral("AT+CMGL"))) {
    initState_ = 2;
    log_.LogDisplay(QStringLiteral("[GSM] Modem initialized."));
  }
  SendGsmCommand(false);
  if (initState_ == 2) SetStatus(QStringLiteral("Connected"), GsmStatusColor::Green);
}

void TGsmModem::OnError() {
  ackTimer_.stop();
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
    const CregReading reading = ReadCreg(line);
    if (!reading.message.isEmpty()) log_.LogImportant(reading.message);
    if (reading.skipFollowUp) return;
    if (reading.registered) registered_ = *reading.registered;
    if (!registered_) {
      ShowNoOperator();
      failures_.SetGsmNetworkFailure(true);
      RestartGsmModem();
    } else if (!restarting_) {
      failures_.SetGsmNetworkFailure(false);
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
    if (!registered_) return;
    const std::optional<int> value = ReadCsqValue(line);
    if (!value) return;
    if (const std::optional<int> image = SignalImageOf(*value)) SetSignalImage(*image);
  });
}

void TGsmModem::ParseWIND(const QString& line) {
  Guard("ParseWIND", [&] {
    if (restarting_) return;
    const WindReading reading = ReadWind(line);
    if (reading.message.isEmpty()) return;
    log_.LogImportant(reading.message);
    if (reading.initialise) InitGsmModem();
  });
}

void TGsmModem::ParseATCMGL(const QString& line) {
  Guard("ParseATCMGL", [&] {
    const CmglReading reading = ReadCmgl(line);
    smsIndex_ = reading.index;
    // An SMS with a text is deleted once its text has been taken care of (TakeSmsText).
    if (reading.textFollows) {
      smsTextExpected_ = true;
    } else {
      AddGsmCommand(QStringLiteral("AT+CMGD=%1").arg(reading.index));
    }
    if (reading.sender) {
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
  auto remove = [this, index] { AddGsmCommand(QStringLiteral("AT+CMGD=%1").arg(index)); };
  if (!deletionGate_) return remove();
  deletionGate_(remove, [this, index, sms] {
    if (handledSms_.value(index) == sms) handledSms_.remove(index);
  });
}

}  // namespace portiva
