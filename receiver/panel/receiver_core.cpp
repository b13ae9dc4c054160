/*
 * Builds and runs the receiver's windowless core. Start creates the unit table, device list and
 * log, reads the settings, sets up the timers, opens the database, then creates the panel
 * transport and interpreter and applies the port setting. Each timer only re-emits one of the
 * core's tick signals. The 60 s and 10 s timers run only after the database has loaded. Frames
 * from the transport reach the interpreter through OnFrameReceived under the frame lock. The
 * destructor releases the interpreter and transport before the other owned objects.
 */
#include "receiver/panel/receiver_core.h"

#include <QDir>
#include <exception>

#include "common/version_info.h"
#include "common/watch_dog.h"
#include "receiver/config/ini_settings_reader.h"
#include "receiver/config/migrate_old_settings.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/message_interpreter.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

namespace {

constexpr int kCommTrIntervalMs = 60'000;
constexpr int kEv10sIntervalMs = 10'000;
// The value is 70,000 ms, so housekeepingTick fires every 70 s.
constexpr int kEv5minIntervalMs = 70'000;
constexpr int kIsBadFwIntervalMs = 1'800'000;
constexpr int kEv2sIntervalMs = 1'000;
constexpr int kCommandWatchdogMs = 2'000;

}  // namespace

ReceiverCore::ReceiverCore(const QString& dataDir, const Clock& clock, EventSounds& sounds, QObject* parent)
    : QObject(parent), dataDir_(dataDir), clock_(clock), sounds_(sounds), settings_(GetSettings()) {}

ReceiverCore::~ReceiverCore() {
  // Connections and listeners go before the table whose records point at them.
  interpreter_.reset();
  transport_.reset();
}

// Each timeout is forwarded to the given tick signal. With enabled false the timer is connected
// but left stopped, so Start can start it later without connecting it again.
void ReceiverCore::StartTimer(QTimer& timer, int intervalMs, void (ReceiverCore::*tick)(), bool enabled) {
  timer.setInterval(intervalMs);
  connect(&timer, &QTimer::timeout, this, tick);
  if (enabled) timer.start();
}

bool ReceiverCore::Start() {
  // The table and device list come first because the log's account lookup and the database
  // constructor take references to them.
  units_ = std::make_unique<TUnitTable>();
  allDevices_ = std::make_unique<TAllDevices>();
  TUnitTable& units = *units_;
  // The log looks up a unit's account through the table each time it asks, so it sees later
  // changes to the table.
  log_ = std::make_unique<ReceiverLog>(dataDir_, clock_, sounds_, [&units](int unit) { return units.Account(unit); });

  LoadSettings();

  commandWatchdog_ = std::make_unique<TWatchDog>(kCommandWatchdogMs);
  QDir().mkpath(dataDir_ + QStringLiteral("Resources"));

  // The communication-trouble and 10 s timers stay stopped until the database has loaded. The
  // other three run from here on, even after a failed start.
  StartTimer(timerCommTr_, kCommTrIntervalMs, &ReceiverCore::commTroubleTick, false);
  StartTimer(timerEv10s_, kEv10sIntervalMs, &ReceiverCore::tenSecondTick, false);
  StartTimer(timerEv5min_, kEv5minIntervalMs, &ReceiverCore::housekeepingTick, true);
  StartTimer(timerIsBadFw_, kIsBadFwIntervalMs, &ReceiverCore::firmwareWatchTick, true);
  StartTimer(tmrEv2s_, kEv2sIntervalMs, &ReceiverCore::viewerServiceTick, true);

  log_->LogDisplay(QStringLiteral("Application started.. [V%1]").arg(VersionText(VersionOfFile())));

  database_ = std::make_unique<TUnitDatabase>(dataDir_, *log_, *units_, *allDevices_, settings_);
  // Both steps must succeed. When ConnDB fails, the load is not attempted and started_ stays
  // false.
  if (database_->ConnDB() && database_->ReadDB_and_FillU_onStartUp()) {
    timerCommTr_.start();
    timerEv10s_.start();
    started_ = true;
  }

  // The interpreter takes the transport by reference, so the transport is created first.
  transport_ = std::make_unique<PanelTransport>(*units_, *allDevices_, settings_, clock_, *log_);
  interpreter_ = std::make_unique<MessageInterpreter>(*units_, settings_, *transport_, *log_);
  connect(transport_.get(), &PanelTransport::frameReceived, this, &ReceiverCore::OnFrameReceived);

  // The single-shot timer fires once, 5,000 ms from here, and emits failedStartTimeout.
  if (!started_) {
    timerOnceCloseApp_.setSingleShot(true);
    connect(&timerOnceCloseApp_, &QTimer::timeout, this, &ReceiverCore::failedStartTimeout);
    timerOnceCloseApp_.start(kCloseAfterFailedStartMs);
  }

  // Units may report during the grace period of a failed start too.
  ApplySettings();
  settingsApplied_ = true;
  // The emit sends the signal directly, so the supervision pass runs now rather than a full
  // interval later.
  if (started_) emit commTroubleTick();  // the first supervision pass does not wait a minute
  return started_;
}

void ReceiverCore::LoadSettings() {
  const auto report = [this](const QString& place, const std::exception* error) { log_->ReportError(place, error); };
  MigrateOldSettings(dataDir_, report);
  TIniSettingsReader reader(dataDir_ + QStringLiteral("appSettings.ini"));
  reader.OnError = [report](TBaseSettingsReader&, const QString& place, const std::exception* error) {
    report(place, error);
  };
  reader.ReadSettings();
}

void ReceiverCore::ApplySettings() {
  // The first call always opens the port; later calls do so only when the setting changed.
  // Example: with a setting of 0 the first call opens the port even though appliedPanelPort_ also
  // starts at 0. A later call with 0 does nothing, and a change to 5000 reopens the port.
  if (!settingsApplied_ || appliedPanelPort_ != settings_.TcpUdpSrvPort) {
    transport_->DoActivateTCPUDPSrvPort(settings_.TcpUdpSrvPort);
    appliedPanelPort_ = settings_.TcpUdpSrvPort;
  }
}

void ReceiverCore::OnFrameReceived(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                                   const QString& address) {
  // The lock is held for the whole interpretation of the frame.
  std::lock_guard<std::mutex> lock(frameLock_);
  interpreter_->ProcessRecMsg(channel, connection, frame, port, address);
}

void ReceiverCore::Shutdown() {
  // A repeated call returns at once, as does a call when Start never created the log, since every
  // path below writes to the log.
  if (shutDown_ || !log_) return;
  shutDown_ = true;
  try {
    // All six timers are stopped first, so no tick fires during or after the close.
    for (QTimer* timer : {&timerCommTr_, &timerEv10s_, &timerEv5min_, &timerIsBadFw_, &tmrEv2s_, &timerOnceCloseApp_}) {
      timer->stop();
    }
    if (transport_) transport_->Close();
    QDir().mkpath(dataDir_ + QStringLiteral("Resources"));
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("FormClose"), e);
  }
  log_->LogDisplay(QStringLiteral("Application closed\r\n"));
  log_->WaitUntilWritten();
}

}  // namespace portiva
