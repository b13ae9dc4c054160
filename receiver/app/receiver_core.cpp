/*
 * Builds the window-less receiver and runs its life. The constructor wires every part over shared
 * references (units, database, transport, log, status). Load reads settings and opens the
 * database, ApplySettings opens the panel port, and Shutdown stops timers and saves. Transport
 * frames reach the interpreter only through ProcessFrame, under one lock. Most timers only re-emit
 * as signals for other parts; the core itself consumes the housekeeping, firmware-watch and
 * database-flush ticks. Which timers start depends on whether the database opened, and Shutdown
 * does nothing before Load.
 */
#include "receiver/app/receiver_core.h"

#include <QDir>
#include <QRegularExpression>
#include <exception>

#include "common/clock.h"
#include "common/version_info.h"
#include "common/watch_dog.h"
#include "receiver/app/core_registry_hooks.h"
#include "receiver/config/ini_settings_reader.h"
#include "receiver/config/migrate_old_settings.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/cid_code_replacer.h"
#include "receiver/panel/custom_commands.h"
#include "receiver/panel/frame_handlers.h"
#include "receiver/panel/message_interpreter.h"
#include "receiver/panel/operator_prompts.h"
#include "receiver/panel/panel_services.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/sms_whitelist_check.h"
#include "receiver/panel/station_output.h"
#include "receiver/panel/unit_commands.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/device_info.h"
#include "receiver/registry/firmware_watch.h"
#include "receiver/registry/moxar_devices.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

TReceiverCore::TReceiverCore(const QString& dataDir, const TClock& clock, TEventSounds& sounds,
                             const TCoreOutlets& outlets, const TReceiverTimings& timings, QObject* parent)
    : QObject(parent),
      dataDir_(dataDir),
      clock_(clock),
      sounds_(sounds),
      settings_(GetSettings()),
      timings_(timings),
      station_(outlets.station ? *outlets.station : noStation_),
      whitelist_(outlets.whitelist ? *outlets.whitelist : allowAllSenders_),
      prompts_(outlets.prompts ? *outlets.prompts : noOperator_),
      units_(std::make_unique<TUnitTable>()),
      allDevices_(std::make_unique<TAllDevices>()),
      log_(std::make_unique<TReceiverLog>(dataDir, clock, sounds,
                                          [units = units_.get()](int unit) { return units->Account(unit); })),
      status_(std::make_unique<TReceiverStatus>()),
      hooks_(std::make_unique<TCoreRegistryHooks>(*status_, *allDevices_)),
      customCommands_(std::make_unique<TCustomCommands>()),
      cidCodes_(std::make_unique<TCidCodeReplacer>(*log_)),
      deviceInfo_(std::make_unique<TDeviceInfoFile>(dataDir, *units_, settings_, *log_, *hooks_)),
      database_(std::make_unique<TUnitDatabase>(dataDir, *log_, *units_, *allDevices_, settings_, hooks_.get())),
      transport_(std::make_unique<TPanelTransport>(*units_, settings_, clock, *log_)),
      commandWatchdog_(std::make_unique<TWatchDog>(timings.commandWatchdogMs)) {
  // One bundle of shared parts goes to commands, handlers and interpreter. They are built here,
  // not in the initializer list, because each needs the ones before it: handlers take the
  // commands, and the interpreter takes both.
  const TPanelServices services{*units_, *database_, *transport_, *log_, settings_, clock_, sounds_, *status_, *hooks_};
  commands_ = std::make_unique<TUnitCommands>(services, prompts_, *customCommands_);
  handlers_ = std::make_unique<TFrameHandlers>(services, station_, whitelist_, *cidCodes_, *commands_);
  interpreter_ = std::make_unique<TMessageInterpreter>(services, station_, *handlers_, *commands_, *commandWatchdog_);
  // The watchdog names the expired entry by a text key, which is turned back into a unit number
  // for SendCMDFromBuf.
  connect(commandWatchdog_.get(), &TWatchDog::timeout, this,
          [this](const QString& key) { commands_->SendCMDFromBuf(key.toInt()); });
  connect(transport_.get(), &TPanelTransport::frameReceived, this, &TReceiverCore::ProcessFrame);

  // Each tick argument may be a signal, so a timeout simply re-emits it, or a slot: the flush
  // timer calls FlushPendingWrites directly.
  SetUpTimer(timerCommTr_, timings_.commTroubleMs, &TReceiverCore::commTroubleTick);
  SetUpTimer(timerEv10s_, timings_.tenSecondMs, &TReceiverCore::tenSecondTick);
  SetUpTimer(timerEv5min_, timings_.housekeepingMs, &TReceiverCore::housekeepingTick);
  SetUpTimer(timerIsBadFw_, timings_.firmwareWatchMs, &TReceiverCore::firmwareWatchTick);
  SetUpTimer(tmrEv2s_, timings_.viewerServiceMs, &TReceiverCore::viewerServiceTick);
  SetUpTimer(timerDatabaseFlush_, timings_.databaseFlushMs, &TReceiverCore::FlushPendingWrites);
  connect(this, &TReceiverCore::housekeepingTick, this, &TReceiverCore::SaveDeviceInfoIfChanged);
  connect(this, &TReceiverCore::firmwareWatchTick, this, &TReceiverCore::Timer_isBadFwTimer);
  // Single shot, so failedStartTimeout is emitted once after the grace period of a failed
  // database.
  timerOnceCloseApp_.setSingleShot(true);
  timerOnceCloseApp_.setInterval(kCloseAfterFailedStartMs);
  connect(&timerOnceCloseApp_, &QTimer::timeout, this, &TReceiverCore::failedStartTimeout);
}

TReceiverCore::~TReceiverCore() = default;

void TReceiverCore::SetUpTimer(QTimer& timer, int intervalMs, void (TReceiverCore::*tick)()) {
  timer.setInterval(intervalMs);
  connect(&timer, &QTimer::timeout, this, tick);
}

bool TReceiverCore::Load() {
  // A second call does not reload; it returns the first call's result.
  if (loaded_) return started_;
  loaded_ = true;
  LoadSettings();
  // Created before LoadAppSettings reads Resources/app_settings.dat from it.
  QDir().mkpath(dataDir_ + QStringLiteral("Resources"));
  // These three timers run whether or not the database opens; the comm-trouble, ten-second and
  // flush timers start only on success.
  for (QTimer* timer : {&timerEv5min_, &timerIsBadFw_, &tmrEv2s_}) timer->start();
  log_->LogDisplay(QStringLiteral("Application started.. [V%1]").arg(VersionText(VersionOfFile())));
  LoadCustomCommands();
  started_ = OpenDatabase();
  if (started_) {
    // The database's side files, in this order: each may name units the one before loaded.
    deviceInfo_->Load_DeviceInfo();
    LoadAppSettings();
    LoadMoxarDeviceList();
    timerCommTr_.start();
    timerEv10s_.start();
    timerDatabaseFlush_.start();
  } else {
    // Units may report during the grace period of a failed start too.
    timerOnceCloseApp_.start();
  }
  return started_;
}

bool TReceiverCore::Start() {
  // ApplySettings runs whatever Load returned, so the panel port opens even during the grace
  // period of a failed start.
  Load();
  ApplySettings();
  return started_;
}

// Short-circuits: units are read only after the connection succeeded, and either failure makes the
// start fail.
bool TReceiverCore::OpenDatabase() { return database_->ConnDB() && database_->ReadDB_and_FillU_onStartUp(); }

void TReceiverCore::LoadSettings() {
  // Errors from both the migration and the reader are logged rather than thrown, so start-up goes
  // on with whatever was read.
  const auto report = [this](const QString& place, const std::exception* error) { log_->ReportError(place, error); };
  // Runs before the reader, so whatever it converts is what gets read.
  MigrateOldSettings(dataDir_, report);
  TIniSettingsReader reader(dataDir_ + QStringLiteral("appSettings.ini"));
  reader.OnError = [report](TBaseSettingsReader&, const QString& place, const std::exception* error) {
    report(place, error);
  };
  reader.ReadSettings();
}

// AppendCustomCmdToPopupMenu without its menu: the window builds that from customCommands().
void TReceiverCore::LoadCustomCommands() {
  // A bad custom-command file is logged and the start continues.
  try {
    customCommands_->Load(dataDir_ + QStringLiteral("Portiva_cc.ini"), *log_);
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("AppendCustomCmdToPopupMenu"), e);
  }
}

void TReceiverCore::LoadAppSettings() {
  try {
    cidCodes_->Load(dataDir_ + QStringLiteral("Resources/app_settings.dat"));
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("Load_AppSettings"), e);
  }
}

// A sibling receiver's DEVICES.csv, imported once at start-up, with or without a window.
void TReceiverCore::LoadMoxarDeviceList() {
  // The flags are raised only when the import changed something, so the device information is
  // saved at the next housekeeping tick.
  if (LoadMoxarDevices(dataDir_, *database_, *units_, *allDevices_, settings_, *log_, *hooks_, clock_.now())) {
    status_->SetDeviceInfoChanged();
    status_->SetDevicesChanged();
  }
}

void TReceiverCore::ApplySettings() {
  // The port is reactivated only on the first apply or when the setting moved. For example, a
  // reload that keeps 33665 leaves the listener alone, while a change to 33666 reopens it.
  if (!settingsApplied_ || appliedPanelPort_ != settings_.TcpUdpSrvPort) {
    transport_->DoActivateTCPUDPSrvPort(settings_.TcpUdpSrvPort);
    appliedPanelPort_ = settings_.TcpUdpSrvPort;
    settingsApplied_ = true;
  }
  // Emitted on every call, even when the port stayed, so each other part compares its own
  // settings.
  emit settingsApplied();
}

bool TReceiverCore::ReloadSettings() {
  // Before Load there are no running settings to replace, so the reload is refused.
  if (!loaded_) return false;
  try {
    TIniSettingsReader reader(dataDir_ + QStringLiteral("appSettings.ini"));
    QStringList changes;
    QString why;
    // Each changes entry begins with the key name and a colon; the filter below relies on that
    // form.
    if (!reader.Reload(&changes, &why)) {
      log_->LogError(QStringLiteral("Settings not reloaded, the running settings stay: %1").arg(why));
      return false;
    }
    log_->LogImportant(changes.isEmpty() ? QStringLiteral("Settings reloaded: nothing changed")
                                         : QStringLiteral("Settings reloaded: %1").arg(changes.join(QStringLiteral(", "))));
    // A new default threshold moves the units still on the old one: their information is saved.
    if (!changes.filter(QRegularExpression(QStringLiteral("^CommTrouble[123]:"))).isEmpty()) status_->SetDeviceInfoChanged();
    ApplySettings();
    return true;
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("ReloadSettings"), e);
    return false;
  }
}

void TReceiverCore::ProcessFrame(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                                const QString& address) {
  // The counter is atomic, so ReceivedFrames() reads it without the lock.
  ++receivedFrames_;
  // Held for the whole ProcessRecMsg call. The mutex is not recursive, so work done inside it must
  // not call ProcessFrame again.
  std::lock_guard<std::mutex> lock(frameLock_);
  interpreter_->ProcessRecMsg(channel, connection, frame, port, address);
}

void TReceiverCore::SaveDeviceInfoIfChanged() {
  // The flag goes first: a failed save is retried only after the next change.
  if (status_->TakeDeviceInfoChanged()) deviceInfo_->Save_DeviceInfo();
}

void TReceiverCore::Timer_isBadFwTimer() {
  try {
    // Runs on every firmware-watch tick. The sound plays only when some unit is listed, but the
    // signal is emitted on every pass.
    const QStringList lines = FirmwareWatchLines(*units_, *allDevices_);
    if (!lines.isEmpty()) sounds_.PlayEventSoundAlways(kSoundFirmwareWatch);
    emit firmwareNotice(lines);  // empty lines close a notice whose units were all updated
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("Timer_isBadFwTimer"), e);
  }
}

// Logged and swallowed, so the exception never leaves the timer's slot; Shutdown reuses this for
// the final flush.
void TReceiverCore::FlushPendingWrites() {
  try {
    database_->FlushPendingWrites();
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("FlushPendingWrites"), e);
  }
}

void TReceiverCore::Shutdown() {
  // A repeated call, or one made before Load, does nothing.
  if (shutDown_ || !loaded_) return;
  shutDown_ = true;
  try {
    emit shuttingDown();
    // Timers stop before the transport closes, so no tick starts new work while the parts close.
    for (QTimer* timer : {&timerCommTr_, &timerEv10s_, &timerEv5min_, &timerIsBadFw_, &tmrEv2s_, &timerOnceCloseApp_,
                          &timerDatabaseFlush_}) {
      timer->stop();
    }
    // The transport closes before the flush, so no frame changes the database after the last
    // write.
    transport_->Close();
    // Only a started core has a loaded database to flush.
    if (started_) FlushPendingWrites();
    QDir().mkpath(dataDir_ + QStringLiteral("Resources"));
    // A receiver whose database never loaded knows no units: saving would wipe the file.
    if (started_) deviceInfo_->Save_DeviceInfo();
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("FormClose"), e);
  }
  // Outside the try, so a close whose steps raised still logs its end before the log is drained.
  log_->LogDisplay(QStringLiteral("Application closed\r\n"));
  log_->WaitUntilWritten();
}

}  // namespace portiva
