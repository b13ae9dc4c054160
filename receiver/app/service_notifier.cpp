#include "receiver/app/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace portiva {

TServiceNotifier::TServiceNotifier(QObject* parent) : QObject(parent) {
  connect(&watchdogTimer_, &QTimer::timeout, this, [this] { Notify(QStringLiteral("WATCHDOG=1")); });
}

void TServiceNotifier::Notify(const QString& state) { sd_notify(0, state.toUtf8().constData()); }

void TServiceNotifier::NotifyReady(const QString& status) {
  Notify(QStringLiteral("READY=1\nSTATUS=") + status);
  uint64_t usec = 0;
  if (watchdogTimer_.isActive() || sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return;
  // A ping at half the interval: one late tick of a busy loop does not yet count as a hang.
  watchdogTimer_.start(static_cast<int>(std::max<uint64_t>(1, usec / 2000)));
  Notify(QStringLiteral("WATCHDOG=1"));
}

void TServiceNotifier::NotifyReloading() { Notify(QStringLiteral("RELOADING=1")); }

void TServiceNotifier::NotifyStopping() {
  watchdogTimer_.stop();
  Notify(QStringLiteral("STOPPING=1"));
}

}  // namespace portiva
