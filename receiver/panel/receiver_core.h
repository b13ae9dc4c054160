#pragma once
// ReceiverCore: the receiver without its window — start-up, the owned state (settings, logs, unit
// table, database, panel transports, timers, frame lock) and shutdown. Main thread only. Borrows the
// clock and the sounds, which must outlive it; owns everything else it creates.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <mutex>

class QTcpSocket;

namespace portiva {

class Clock;
class EventSounds;
class MessageInterpreter;
class PanelTransport;
class ReceiverLog;
class TAllDevices;
class TSettings;
class TUnitDatabase;
class TUnitTable;
class TWatchDog;

class ReceiverCore : public QObject {
  Q_OBJECT
 public:
  // How long a receiver whose database failed stays up (so its error lines can be read) before it ends.
  static constexpr int kCloseAfterFailedStartMs = 5000;

  // dataDir: the program's data folder (ending in "/"), holding the database, settings and logs.
  ReceiverCore(const QString& dataDir, const Clock& clock, EventSounds& sounds, QObject* parent = nullptr);
  ~ReceiverCore() override;

  // Start-up: settings, logs, database, then the ports. Returns the started flag: false when the
  // database could not be opened, converted, created or loaded; failedStartTimeout() then follows.
  bool Start();
  bool IsStarted() const { return started_; }

  // Opens what the settings describe; at first the panel port, later when the port setting changed.
  void ApplySettings();

  // A confirmed close: stops the transports, logs "Application closed" and waits until every queued
  // log line is on disk. Safe to call more than once.
  void Shutdown();

  TSettings& settings() { return settings_; }
  ReceiverLog& log() { return *log_; }
  TUnitTable& units() { return *units_; }
  TAllDevices& allDevices() { return *allDevices_; }
  TUnitDatabase& database() { return *database_; }
  PanelTransport& transport() { return *transport_; }
  const QString& dataDir() const { return dataDir_; }

 signals:
  // TimerOnce_CloseApp: the database failed and the grace period is over; the program should end.
  void failedStartTimeout();
  // Timer ticks for the subsystems that hang work on them (supervision, viewers, side files, ...).
  void commTroubleTick();     // TimerCommTr, every 60 s once started
  void tenSecondTick();       // Timer_ev10s, every 10 s once started
  void housekeepingTick();    // Timer_ev5min, every 70 s
  void firmwareWatchTick();   // Timer_isBadFw, every 30 min
  void viewerServiceTick();   // tmr_ev2s, every second

 private:
  void LoadSettings();
  void OnFrameReceived(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                       const QString& address);
  void StartTimer(QTimer& timer, int intervalMs, void (ReceiverCore::*tick)(), bool enabled);

  const QString dataDir_;
  const Clock& clock_;
  EventSounds& sounds_;
  TSettings& settings_;

  std::unique_ptr<TUnitTable> units_;
  std::unique_ptr<TAllDevices> allDevices_;
  std::unique_ptr<ReceiverLog> log_;
  std::unique_ptr<TUnitDatabase> database_;
  std::unique_ptr<PanelTransport> transport_;
  std::unique_ptr<MessageInterpreter> interpreter_;
  std::unique_ptr<TWatchDog> commandWatchdog_;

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
