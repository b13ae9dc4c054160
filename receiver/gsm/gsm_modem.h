#pragma once
// TGsmModem: drives the GSM modem that receives units' SMS over a byte link (a serial port, or a
// TCP serial-to-IP converter): initialisation, command queue with answer timeout and repeats, line
// handling, polling, restart, and the status shown to the operator. The link is made from the
// settings and replaced when they name another one.
// Main thread only. Borrows the settings, log and failure reporter, which must outlive it; owns
// its link and timers.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "receiver/config/settings_enums.h"
#include "receiver/gsm/gsm_rx_buffer.h"

namespace portiva {

class TReceiverLog;
class TByteLink;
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

// Where the modem is reached: a serial port by name, or a converter by IP address and port.
struct TGsmLinkTarget {
  TMsCommunicationTypeEnum kind = TMsCommunicationTypeEnum::None;
  QString name;  // the serial port's name, or the IP address as set
  int port = 0;
  bool operator==(const TGsmLinkTarget&) const = default;
};

// Makes the link to a target (serial or IP); tests make in-memory links.
using TGsmLinkFactory = std::function<std::unique_ptr<TByteLink>(const TGsmLinkTarget& target)>;

enum class GsmStatusColor { Black, Green, Red };

// How far the initialisation got: its commands are queued, then the listing, its last, is reached.
enum class TGsmInitState { NotInitialised, Initialising, Initialised };

class TGsmModem : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRepeats = 10;
  static inline const QString kListCommand = QStringLiteral("AT+CMGL=\"ALL\"");

  // makeLink: empty for the real serial and TCP links.
  TGsmModem(TSettings& settings, TReceiverLog& log, TGsmFailureReporter& failures, TGsmTimings timings = {},
            TGsmLinkFactory makeLink = {}, QObject* parent = nullptr);
  ~TGsmModem() override;
  TGsmModem(const TGsmModem&) = delete;
  TGsmModem& operator=(const TGsmModem&) = delete;

  // Applying settings (start-up and after the settings dialog): keeps the link when the settings
  // still name it (and opens it when down), otherwise closes it and makes the one they name; for
  // None there is no link and the status is "Not connected". The first call starts the poll,
  // listing and signal timers.
  void ApplySettings();
  // The modem half of the 10 s timer: reopens a link that is down.
  void ReconnectTick();
  // Serial data is taken only once the receiver's start-up finished; earlier data is dropped.
  void SetStartUpFinished() { startUpFinished_ = true; }
  // Closing the application: closes the link and stops the timers; the driver stays silent from
  // then on.
  void Shutdown();
  // What holds an SMS's deletion back until the events it carried are on disk: runs the first
  // function then, the second when they could not be kept. Without it an SMS is deleted at once.
  using DeletionGate = std::function<void(std::function<void()> remove, std::function<void()> lost)>;
  void SetDeletionGate(DeletionGate gate) { deletionGate_ = std::move(gate); }
  // Lists the stored SMS now, as a new-message indication would at the next poll.
  void ListSmsNow();

  // Observable state, for the window and the tests.
  const QString& StatusText() const { return statusText_; }
  GsmStatusColor StatusColor() const { return statusColor_; }
  const QString& OperatorCaption() const { return operatorCaption_; }
  int SignalImage() const { return signalImage_; }
  bool GsmLinkOpen() const { return linkOpen_; }
  TGsmInitState GsmInitState() const { return initState_; }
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
  // ---- display
  void SetStatus(const QString& text, GsmStatusColor color);
  void SetOperatorCaption(const QString& caption);
  void SetSignalImage(int image);
  void ShowNoOperator();

  // ---- link
  TGsmLinkTarget TargetOfSettings() const;
  bool Serial() const { return target_.kind == TMsCommunicationTypeEnum::COM; }
  // Closes the link (reported as usual) and frees it.
  void ReleaseLink();
  void OpenLink();
  // Closes the link, which stays for the reconnect.
  void CloseLink();
  // The link went down: the session ends and the operator and network are no longer known.
  void ShowGsmDisconnected();
  void OnLinkOpened();
  void OnLinkClosed();
  void OnLinkError(int code, const QString& reason);
  void OnLinkData(const QByteArray& bytes);

  // ---- command queue
  void InitGsmModem();
  // Appends the command unless the very same text is already queued.
  void AddGsmCommand(const QString& text);
  void SendGsmCommand(bool repeat);
  void DropGsmCommand();
  bool HeadContains(const QString& text) const;
  // An answer given up on (link lost, or a command sent again after its timeout) leaves no cut
  // line behind to be glued to the next answer, and no SMS header waiting for its text.
  void ForgetPartialAnswer();
  void RestartGsmModem();

  void OnAckTimeout();
  void OnPollTick();
  void OnListTick();
  void OnSignalTick();
  void OnRestartDone();

  // ---- received lines
  void ProcessGsmData(const QString& text);
  void ParseGsmLine(const QString& line);
  void OnOk();
  void OnError();
  void ParseCREG(const QString& line);
  void ParseATCOPS(const QString& line);
  void ParseATCSQ(const QString& line);
  void ParseWIND(const QString& line);
  void ParseATCMGL(const QString& line);
  // An SMS text of a listing: handed to the intake unless the SMS under this index was handed
  // over already (a listing cut short and repeated, or a deletion lost, lists it again).
  void TakeSmsText(const QString& line);

  template <typename Fn>
  void Guard(const char* place, Fn&& fn);

  TSettings& settings_;
  TReceiverLog& log_;
  TGsmFailureReporter& failures_;
  const TGsmLinkFactory makeLink_;

  std::unique_ptr<TByteLink> link_;  // none for the connection type None or an invalid address
  TGsmLinkTarget target_;            // what link_ was made for
  bool opening_ = false;             // inside link_->Open(): a serial error is a port that cannot open

  QTimer ackTimer_;      // gsmAckTimer
  QTimer pollTimer_;     // gsmTimer
  QTimer listTimer_;     // tmr1
  QTimer signalTimer_;   // atCSQTmr
  QTimer restartTimer_;  // tmrGsmRestart

  bool startUpFinished_ = false;
  bool linkOpen_ = false;
  TGsmInitState initState_ = TGsmInitState::NotInitialised;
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
