#pragma once
// TGsmModem: drives the GSM modem that receives units' SMS, over a serial port or a TCP
// serial-to-IP converter: link, initialisation, command queue with answer timeout and repeats,
// line handling, polling, restart, and the status shown to the operator.
// Main thread only. Borrows the settings, log and failure reporter, which must outlive it; owns
// its serial port, socket and timers.

#include <QAbstractSocket>
#include <QHash>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "receiver/gsm/gsm_rx_buffer.h"

class QTcpSocket;

namespace portiva {

class ReceiverLog;
class TGsmFailureReporter;
class TSettings;

// The driver's timer intervals; tests shorten them.
struct TGsmTimings {
  int ackMs = 3000;       // gsmAckTimer: answer timeout of the command in flight
  int pollMs = 5000;      // gsmTimer: sends due periodic commands
  int listMs = 30000;     // tmr1: makes an SMS listing due
  int signalMs = 60000;   // atCSQTmr: makes a signal query due
  int restartMs = 60000;  // tmrGsmRestart: end of a modem restart
};

enum class GsmStatusColor { Black, Green, Red };

class TGsmModem : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRepeats = 10;
  static inline const QString kListCommand = QStringLiteral("AT+CMGL=\"ALL\"");

  TGsmModem(TSettings& settings, ReceiverLog& log, TGsmFailureReporter& failures, TGsmTimings timings = {},
            QObject* parent = nullptr);
  ~TGsmModem() override;
  TGsmModem(const TGsmModem&) = delete;
  TGsmModem& operator=(const TGsmModem&) = delete;

  // Applying settings (start-up and after the settings dialog): opens the link GsmCommType names,
  // or closes both for None and shows "Not connected".
  void ApplySettings();
  // The modem half of the 10 s timer: reopens a link that is down.
  void ReconnectTick();
  // Serial data is taken only once the receiver's start-up finished; earlier data is dropped.
  void SetStartUpFinished() { startUpFinished_ = true; }
  // Closing the application: closes the open link and stops the timers; the driver stays silent
  // from then on.
  void Shutdown();

  // The operations of the driver (also reachable for the window's own use).
  void OpenGsmSerialPort();
  void CloseGsmSerialPort();
  void OpenGsmTcp();
  void CloseGsmTcp();
  void ShowGsmDisconnected();
  void InitGsmModem();
  // What holds an SMS's deletion back until the events it carried are on disk: runs the first
  // function then, the second when they could not be kept. Without it an SMS is deleted at once.
  using DeletionGate = std::function<void(std::function<void()> remove, std::function<void()> lost)>;
  void SetDeletionGate(DeletionGate gate) { deletionGate_ = std::move(gate); }
  // Appends the command unless the very same text is already queued.
  void AddGsmCommand(const QString& text);
  void SendGsmCommand(bool repeat);
  void DropGsmCommand();
  void ProcessGsmData(const QString& text);
  void ParseGsmLine(const QString& line);
  void RestartGsmModem();

  // Observable state, for the window and the tests.
  const QString& StatusText() const { return statusText_; }
  GsmStatusColor StatusColor() const { return statusColor_; }
  const QString& OperatorCaption() const { return operatorCaption_; }
  int SignalImage() const { return signalImage_; }
  bool GsmLinkOpen() const { return linkOpen_; }
  int GsmInitState() const { return initState_; }
  bool GsmRestarting() const { return restarting_; }
  bool GsmRegistered() const { return registered_; }
  bool GsmListDue() const { return listDue_; }
  bool GsmSignalDue() const { return signalDue_; }
  int GsmRepeatsLeft() const { return repeatsLeft_; }
  const QStringList& GsmCommands() const { return commands_; }
  const QString& SmsSender() const { return smsSender_; }

 signals:
  void statusChanged(const QString& text, GsmStatusColor color);
  void operatorCaptionChanged(const QString& caption);
  void signalImageChanged(int image);
  // One SMS text line of a listed SMS and its sender: for the SMS intake (SendSMStoMS).
  void smsTextReceived(const QString& text, const QString& sender);

 private:
  void SetStatus(const QString& text, GsmStatusColor color);
  void SetOperatorCaption(const QString& caption);
  void SetSignalImage(int image);
  void ShowNoOperator();
  void CloseLink();
  bool HeadContains(const QString& text) const;
  // An answer given up on (link lost, or a command sent again after its timeout) leaves no cut
  // line behind to be glued to the next answer, and no SMS header waiting for its text.
  void ForgetPartialAnswer();
  // An SMS text of a listing: handed to the intake unless the SMS under this index was handed
  // over already (a listing cut short and repeated, or a deletion lost, lists it again).
  void TakeSmsText(const QString& line);

  void OnAckTimeout();
  void OnPollTick();
  void OnListTick();
  void OnSignalTick();
  void OnRestartDone();
  void OnSerialData();
  void OnSerialError(QSerialPort::SerialPortError error);
  void OnSocketConnected();
  void OnSocketDisconnected();
  void OnSocketError(QAbstractSocket::SocketError error);
  void OnSocketData();

  void OnOk();
  void OnError();
  void ParseCREG(const QString& line);
  void ParseATCOPS(const QString& line);
  void ParseATCSQ(const QString& line);
  void ParseWIND(const QString& line);
  void ParseATCMGL(const QString& line);

  template <typename Fn>
  void Guard(const char* place, Fn&& fn);

  TSettings& settings_;
  ReceiverLog& log_;
  TGsmFailureReporter& failures_;

  QSerialPort* serialPort_;  // SerialPortGSM, child of this
  QTcpSocket* socket_;       // ClientSocketGSM, child of this
  QString socketAddress_;
  int socketPort_ = 0;

  QTimer ackTimer_;      // gsmAckTimer
  QTimer pollTimer_;     // gsmTimer
  QTimer listTimer_;     // tmr1
  QTimer signalTimer_;   // atCSQTmr
  QTimer restartTimer_;  // tmrGsmRestart

  bool startUpFinished_ = false;
  bool linkOpen_ = false;
  int initState_ = 0;
  bool restarting_ = false;
  bool registered_ = false;
  bool listDue_ = false;
  bool signalDue_ = false;
  int repeatsLeft_ = 0;
  QStringList commands_;
  TGsmRxBuffer rxBuffer_;
  bool smsTextExpected_ = false;
  QString smsSender_;
  QString smsIndex_;                   // message index of the SMS being listed
  QHash<QString, QString> handledSms_;  // index -> "sender|text" of the last SMS handed over from it
  DeletionGate deletionGate_;

  QString statusText_ = QStringLiteral("Not connected");
  GsmStatusColor statusColor_ = GsmStatusColor::Black;
  QString operatorCaption_ = QStringLiteral("GSM Operator: --");
  int signalImage_ = 0;
};

}  // namespace portiva
