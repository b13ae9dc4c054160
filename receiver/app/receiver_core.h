#pragma once
// TReceiverCore: the receiver without its window — start-up, the owned state (settings, logs, unit
// table, database, panel transports, interpreter, commands, side files, timers, frame lock) and
// shutdown. Main thread only. Borrows the clock, the sounds and any plugged-in parts, which must
// outlive it; owns everything else it creates.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <mutex>

class QTcpSocket;

namespace portiva {

class TClock;
class TCoreRegistryHooks;
class TEventSounds;
class TMessageInterpreter;
class TOperatorPrompts;
class TPanelTransport;
class TReceiverLog;
class TReceiverStatus;
class TSmsWhitelistCheck;
class TStationOutput;
class TAllDevices;
class TCidCodeReplacer;
class TCustomCommands;
class TDeviceInfoFile;
class TFrameHandlers;
class TRegistryHooks;
class TSettings;
class TUnitCommands;
class TUnitDatabase;
class TUnitTable;
class TWatchDog;

// The receiver's intervals; tests shorten them.
struct TReceiverTimings {
  int commTroubleMs = 60'000;       // TimerCommTr
  int tenSecondMs = 10'000;         // Timer_ev10s
  int housekeepingMs = 70'000;      // Timer_ev5min
  int firmwareWatchMs = 1'800'000;  // Timer_isBadFw
  int viewerServiceMs = 1'000;      // tmr_ev2s
  int commandWatchdogMs = 2'000;    // after a unit's last frame, its first buffered command goes out
};

class TReceiverCore : public QObject {
  Q_OBJECT
 public:
  // How long a receiver whose database failed stays up (so its error lines can be read) before it ends.
  static constexpr int kCloseAfterFailedStartMs = 5000;

  // dataDir: the program's data folder (ending in "/"), holding the database, settings and logs.
  TReceiverCore(const QString& dataDir, const TClock& clock, TEventSounds& sounds, QObject* parent = nullptr,
               const TReceiverTimings& timings = {});
  ~TReceiverCore() override;

  // Parts that other subsystems provide; call before Start. Without them the core runs with no
  // station link, a whitelist that lets every sender pass, no operator and no devices table.
  void SetStationOutput(TStationOutput& station) { station_ = &station; }
  void SetSmsWhitelist(TSmsWhitelistCheck& whitelist) { whitelist_ = &whitelist; }
  void SetOperatorPrompts(TOperatorPrompts& prompts) { prompts_ = &prompts; }
  void SetDevicesTableHooks(TRegistryHooks& table) { tableHooks_ = &table; }

  // Start-up: settings, logs, custom commands, database with its side files, then the ports.
  // Returns the started flag: false when the database could not be opened, converted, created or
  // loaded; failedStartTimeout() then follows.
  bool Start();
  bool IsStarted() const { return started_; }

  // Opens what the settings describe; at first the panel port, later when the port setting changed.
  void ApplySettings();

  // SIGHUP: reads "appSettings.ini" again and applies it as the settings dialog's Save does (ports
  // reopened and the station link replaced only when their settings changed), logging what
  // changed. A file that is missing or does not read keeps the running settings; the reason is
  // logged as an error. Answers whether the file was applied.
  bool ReloadSettings();

  // A confirmed close: stops the transports, saves the device information, logs "Application
  // closed" and waits until every queued log line is on disk. Safe to call more than once.
  void Shutdown();

  // ProcessRecMsg inside the frame lock: for the transports and the SMS intake (channel 3, no
  // connection, port 0, the sender's number as address).
  void ProcessFrame(int channel, QTcpSocket* connection, const QByteArray& frame, int port, const QString& address);

  TSettings& settings() { return settings_; }
  TReceiverLog& log() { return *log_; }
  TUnitTable& units() { return *units_; }
  TAllDevices& allDevices() { return *allDevices_; }
  TUnitDatabase& database() { return *database_; }
  TPanelTransport& transport() { return *transport_; }
  TReceiverStatus& status() { return *status_; }
  TUnitCommands& commands() { return *commands_; }
  TMessageInterpreter& interpreter() { return *interpreter_; }
  TFrameHandlers& handlers() { return *handlers_; }
  const TCustomCommands& customCommands() const { return *customCommands_; }
  TCidCodeReplacer& cidCodes() { return *cidCodes_; }
  TDeviceInfoFile& deviceInfo() { return *deviceInfo_; }
  TRegistryHooks& registryHooks();
  const QString& dataDir() const { return dataDir_; }

 signals:
  // The log exists and nothing has been written to it yet: a window attaches here to show every
  // start-up line in its tabs.
  void logCreated();
  // TimerOnce_CloseApp: the database failed and the grace period is over; the program should end.
  void failedStartTimeout();
  // Timer ticks for the subsystems that hang work on them (supervision, viewers, side files, ...).
  void commTroubleTick();     // TimerCommTr, every 60 s once started
  void tenSecondTick();       // Timer_ev10s, every 10 s once started
  void housekeepingTick();    // Timer_ev5min, every 70 s (the core saves the device information)
  void firmwareWatchTick();   // Timer_isBadFw, every 30 min (the core runs the firmware watch)
  void viewerServiceTick();   // tmr_ev2s, every second
  // Every firmware watch pass: the lines for the notice window ("Change FirmWare"), one per unit
  // with a listed firmware (sound 7 has been played already); none when no unit runs one.
  void firmwareNotice(const QStringList& lines);
  // ApplySettings has run its own step (the panel port): the other parts apply theirs.
  void settingsApplied();
  // A confirmed close begins: the other parts close (modem link, viewer servers) before the core's steps.
  void shuttingDown();

 private:
  void LoadSettings();
  void LoadCustomCommands();
  void LoadAppSettings();
  void LoadMoxarDeviceList();
  void BuildInterpreter();
  void SaveDeviceInfoIfChanged();
  void Timer_isBadFwTimer();
  void StartTimer(QTimer& timer, int intervalMs, void (TReceiverCore::*tick)(), bool enabled);

  const QString dataDir_;
  const TClock& clock_;
  TEventSounds& sounds_;
  TSettings& settings_;
  const TReceiverTimings timings_;

  std::unique_ptr<TStationOutput> noStation_;
  std::unique_ptr<TSmsWhitelistCheck> allowAllSenders_;
  std::unique_ptr<TOperatorPrompts> noOperator_;
  TStationOutput* station_ = nullptr;
  TSmsWhitelistCheck* whitelist_ = nullptr;
  TOperatorPrompts* prompts_ = nullptr;
  TRegistryHooks* tableHooks_ = nullptr;

  std::unique_ptr<TUnitTable> units_;
  std::unique_ptr<TAllDevices> allDevices_;
  std::unique_ptr<TReceiverLog> log_;
  std::unique_ptr<TReceiverStatus> status_;
  std::unique_ptr<TCoreRegistryHooks> hooks_;
  std::unique_ptr<TCustomCommands> customCommands_;
  std::unique_ptr<TCidCodeReplacer> cidCodes_;
  std::unique_ptr<TDeviceInfoFile> deviceInfo_;
  std::unique_ptr<TUnitDatabase> database_;
  std::unique_ptr<TPanelTransport> transport_;
  std::unique_ptr<TWatchDog> commandWatchdog_;
  std::unique_ptr<TUnitCommands> commands_;
  std::unique_ptr<TFrameHandlers> handlers_;
  std::unique_ptr<TMessageInterpreter> interpreter_;

  // Interpretation of frames never overlaps, whichever transport delivered them.
  std::mutex frameLock_;

  QTimer timerCommTr_;
  QTimer timerEv10s_;
  QTimer timerEv5min_;
  QTimer timerIsBadFw_;
  QTimer tmrEv2s_;
  QTimer timerOnceCloseApp_;

  bool started_ = false;
  bool settingsApplied_ = false;
  bool shutDown_ = false;
  quint16 appliedPanelPort_ = 0;
};

}  // namespace portiva
