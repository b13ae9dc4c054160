#pragma once
// TReceiverCore: the receiver without its window, station link, modem and viewer service: the owned
// state (settings, logs, unit table, database, panel transports, interpreter, commands, side files,
// timers, frame lock), every part built by the constructor; Load, the ports and shutdown. Main
// thread only. Borrows the clock, the sounds and the outlets, which must outlive it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

#include "common/srv_sock.h"
#include "receiver/gsm/gsm_modem.h"
#include "receiver/panel/operator_prompts.h"
#include "receiver/panel/sms_whitelist_check.h"
#include "receiver/panel/station_output.h"
#include "receiver/station/ms_protocol.h"

class QTcpSocket;

namespace portiva {

class TClock;
class TCoreRegistryHooks;
class TEventSounds;
class TMessageInterpreter;
class TPanelTransport;
class TReceiverLog;
class TReceiverStatus;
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

// The receiver's intervals, every subsystem's; tests shorten them.
struct TReceiverTimings {
  int commTroubleMs = 60'000;       // TimerCommTr
  int tenSecondMs = 10'000;         // Timer_ev10s
  int housekeepingMs = 70'000;      // Timer_ev5min
  int firmwareWatchMs = 1'800'000;  // Timer_isBadFw
  int viewerServiceMs = 1'000;      // tmr_ev2s
  int commandWatchdogMs = 2'000;    // after a unit's last frame, its first buffered command goes out
  int databaseFlushMs = 500;        // how far the database file may lag behind what frames changed
  TMsTimings station{};             // the monitoring-station link
  TGsmTimings gsm{};                // the GSM modem
  TSrvSockTimings viewers{};        // the viewer and web API servers
};

// What the core asks of the parts around it. Null: the core's own stand-ins (no station link,
// every SMS sender allowed, no operator).
struct TCoreOutlets {
  TStationOutput* station = nullptr;
  TSmsWhitelistCheck* whitelist = nullptr;
  TOperatorPrompts* prompts = nullptr;
};

class TReceiverCore : public QObject {
  Q_OBJECT
 public:
  // How long a receiver whose database failed stays up (so its error lines can be read) before it ends.
  static constexpr int kCloseAfterFailedStartMs = 5000;

  // dataDir: the program's data folder (ending in "/"), holding the database, settings and logs.
  // Builds every part; opens no file or port and starts no timer.
  TReceiverCore(const QString& dataDir, const TClock& clock, TEventSounds& sounds, const TCoreOutlets& outlets = {},
                const TReceiverTimings& timings = {}, QObject* parent = nullptr);
  ~TReceiverCore() override;

  // The core's start-up without the ports: settings, logs, custom commands, the database with the
  // device information, the Contact ID code replacements and a device import, and the timers.
  // Returns the started flag: false when the database could not be opened, converted, created or
  // loaded; failedStartTimeout() then follows.
  bool Load();
  // Load, then the ports (ApplySettings): the core on its own.
  bool Start();
  bool IsStarted() const { return started_; }

  // Opens what the settings describe; at first the panel port, later when the port setting
  // changed; then settingsApplied() for the other parts.
  void ApplySettings();

  // SIGHUP: reads "appSettings.ini" again and applies it as the settings dialog's Save does (ports
  // reopened and the station link replaced only when their settings changed), logging what
  // changed. A file that is missing or does not read keeps the running settings; the reason is
  // logged as an error. Answers whether the file was applied.
  bool ReloadSettings();

  // A confirmed close: stops the transports, writes the last test times and saves the device
  // information, logs "Application closed" and waits until every queued log line is on disk. Safe
  // to call more than once.
  void Shutdown();

  // ProcessRecMsg inside the frame lock: for the transports and the SMS intake (channel 3, no
  // connection, port 0, the sender's number as address).
  void ProcessFrame(int channel, QTcpSocket* connection, const QByteArray& frame, int port, const QString& address);
  // Frames handed to ProcessFrame since start, valid or not.
  qint64 ReceivedFrames() const { return receivedFrames_; }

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
  TCoreRegistryHooks& registryHooks() { return *hooks_; }
  TOperatorPrompts& prompts() { return prompts_; }
  const QString& dataDir() const { return dataDir_; }

 signals:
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
  bool OpenDatabase();
  void LoadAppSettings();
  void LoadMoxarDeviceList();
  void SaveDeviceInfoIfChanged();
  void Timer_isBadFwTimer();
  void FlushPendingWrites();
  void SetUpTimer(QTimer& timer, int intervalMs, void (TReceiverCore::*tick)());

  const QString dataDir_;
  const TClock& clock_;
  TEventSounds& sounds_;
  TSettings& settings_;
  const TReceiverTimings timings_;

  TNoStationOutput noStation_;
  TAllowAllSmsSenders allowAllSenders_;
  TNoOperator noOperator_;
  TStationOutput& station_;
  TSmsWhitelistCheck& whitelist_;
  TOperatorPrompts& prompts_;

  // In the order they are built (and freed the other way: the interpreter and the commands use the
  // transport; connections and listeners go before the table whose records point at them).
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
  std::atomic<qint64> receivedFrames_{0};

  QTimer timerCommTr_;
  QTimer timerEv10s_;
  QTimer timerEv5min_;
  QTimer timerIsBadFw_;
  QTimer tmrEv2s_;
  QTimer timerOnceCloseApp_;
  QTimer timerDatabaseFlush_;

  bool loaded_ = false;
  bool started_ = false;
  bool settingsApplied_ = false;
  bool shutDown_ = false;
  quint16 appliedPanelPort_ = 0;
};

}  // namespace portiva
