#pragma once
// TServiceNotifier: tells systemd how the headless receiver is doing (sd_notify): READY=1 with the
// ports once they are open, RELOADING=1 around a reload, WATCHDOG=1 from the main event loop at
// half the watchdog interval, STOPPING=1 when the close begins. Main thread only; owns its timer.
// Without NOTIFY_SOCKET (not started by systemd) every call does nothing.

#include <QObject>
#include <QString>
#include <QTimer>

namespace portiva {

class TServiceNotifier : public QObject {
  Q_OBJECT
 public:
  explicit TServiceNotifier(QObject* parent = nullptr);

  // READY=1 and STATUS=<status>; then the watchdog pings start when systemd asked for them
  // (WatchdogSec=, which counts from the end of the start-up).
  void NotifyReady(const QString& status);
  // RELOADING=1 before settings are read again; NotifyReady follows when they are applied.
  void NotifyReloading();
  // STOPPING=1 and no more watchdog pings.
  void NotifyStopping();

 private:
  void Notify(const QString& state);
  QTimer watchdogTimer_;
};

}  // namespace portiva
