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

TReceiverCore::TReceiverCore(const QString& dataDir, const TClock& clock, TEventSounds& sounds, QObject* parent,
                           const TReceiverTimings& timings)
    : QObject(parent),
      dataDir_(dataDir),
      clock_(clock),
      sounds_(sounds),
      settings_(GetSettings()),
      timings_(timings),
      noStation_(std::make_unique<TNoStationOutput>()),
      allowAllSenders_(std::make_unique<TAllowAllSmsSenders>()),
      noOperator_(std::make_unique<TNoOperator>()),
      station_(noStation_.get()),
      whitelist_(allowAllSenders_.get()),
      prompts_(noOperator_.get()) {}

TReceiverCore::~TReceiverCore() {
  // The interpreter and the commands use the transport; connections and listeners go before the
  // table whose records point at them.
  interpreter_.reset();
  handlers_.reset();
  commands_.reset();
  commandWatchdog_.reset();
  transport_.reset();
}

TRegistryHooks& TReceiverCore::registryHooks() { return *hooks_; }

void TReceiverCore::StartTimer(QTimer& timer, int intervalMs, void (TReceiverCore::*tick)(), bool enabled) {
  timer.setInterval(intervalMs);
  connect(&timer, &QTimer::timeout, this, tick);
  if (enabled) timer.start();
}

bool TReceiverCore::Start() {
  units_ = std::make_unique<TUnitTable>();
  allDevices_ = std::make_unique<TAllDevices>();
  TUnitTable& units = *units_;
  log_ = std::make_unique<TReceiverLog>(dataDir_, clock_, sounds_, [&units](int unit) { return units.Account(unit); });
  emit logCreated();

  LoadSettings();

  status_ = std::make_unique<TReceiverStatus>();
  hooks_ = std::make_unique<TCoreRegistryHooks>(*status_, *allDevices_);
  hooks_->table = tableHooks_;
  commandWatchdog_ = std::make_unique<TWatchDog>(timings_.commandWatchdogMs);
  QDir().mkpath(dataDir_ + QStringLiteral("Resources"));

  StartTimer(timerCommTr_, timings_.commTroubleMs, &TReceiverCore::commTroubleTick, false);
  StartTimer(timerEv10s_, timings_.tenSecondMs, &TReceiverCore::tenSecondTick, false);
  StartTimer(timerEv5min_, timings_.housekeepingMs, &TReceiverCore::housekeepingTick, true);
  StartTimer(timerIsBadFw_, timings_.firmwareWatchMs, &TReceiverCore::firmwareWatchTick, true);
  StartTimer(tmrEv2s_, timings_.viewerServiceMs, &TReceiverCore::viewerServiceTick, true);
  connect(this, &TReceiverCore::housekeepingTick, this, &TReceiverCore::SaveDeviceInfoIfChanged);
  connect(this, &TReceiverCore::firmwareWatchTick, this, &TReceiverCore::Timer_isBadFwTimer);

  log_->LogDisplay(QStringLiteral("Application started.. [V%1]").arg(VersionText(VersionOfFile())));

  LoadCustomCommands();
  cidCodes_ = std::make_unique<TCidCodeReplacer>(*log_);
  deviceInfo_ = std::make_unique<TDeviceInfoFile>(dataDir_, *units_, settings_, *log_, *hooks_);
  hooks_->loadDeviceInfo = [this] { deviceInfo_->Load_DeviceInfo(); };
  hooks_->loadCoreSideFiles = [this] {
    LoadAppSettings();
    LoadMoxarDeviceList();
  };

  database_ = std::make_unique<TUnitDatabase>(dataDir_, *log_, *units_, *allDevices_, settings_, hooks_.get());
  if (database_->ConnDB() && database_->ReadDB_and_FillU_onStartUp()) {
    timerCommTr_.start();
    timerEv10s_.start();
    started_ = true;
  }

  transport_ = std::make_unique<TPanelTransport>(*units_, *allDevices_, settings_, clock_, *log_);
  BuildInterpreter();
  connect(transport_.get(), &TPanelTransport::frameReceived, this, &TReceiverCore::ProcessFrame);

  if (!started_) {
    timerOnceCloseApp_.setSingleShot(true);
    connect(&timerOnceCloseApp_, &QTimer::timeout, this, &TReceiverCore::failedStartTimeout);
    timerOnceCloseApp_.start(kCloseAfterFailedStartMs);
  }

  // Units may report during the grace period of a failed start too.
  ApplySettings();
  settingsApplied_ = true;
  if (started_) emit commTroubleTick();  // the first supervision pass does not wait a minute
  return started_;
}

void TReceiverCore::BuildInterpreter() {
  const TPanelServices services{*units_, *database_, *transport_, *log_, settings_, clock_, sounds_, *status_, *hooks_};
  commands_ = std::make_unique<TUnitCommands>(services, *prompts_, *customCommands_);
  handlers_ = std::make_unique<TFrameHandlers>(services, *station_, *whitelist_, *cidCodes_, *commands_);
  interpreter_ = std::make_unique<TMessageInterpreter>(services, *station_, *handlers_, *commands_, *commandWatchdog_);
  connect(commandWatchdog_.get(), &TWatchDog::timeout, this,
          [this](const QString& key) { commands_->SendCMDFromBuf(key.toInt()); });
}

void TReceiverCore::LoadSettings() {
  const auto report = [this](const QString& place, const std::exception* error) { log_->ReportError(place, error); };
  MigrateOldSettings(dataDir_, report);
  TIniSettingsReader reader(dataDir_ + QStringLiteral("appSettings.ini"));
  reader.OnError = [report](TBaseSettingsReader&, const QString& place, const std::exception* error) {
    report(place, error);
  };
  reader.ReadSettings();
}

// AppendCustomCmdToPopupMenu without its menu: the window builds that from customCommands().
void TReceiverCore::LoadCustomCommands() {
  customCommands_ = std::make_unique<TCustomCommands>();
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
  if (LoadMoxarDevices(dataDir_, *database_, *units_, *allDevices_, settings_, *log_, *hooks_, clock_.now())) {
    status_->SetDeviceInfoChanged();
    status_->SetDevicesChanged();
  }
}

void TReceiverCore::ApplySettings() {
  if (!settingsApplied_ || appliedPanelPort_ != settings_.TcpUdpSrvPort) {
    transport_->DoActivateTCPUDPSrvPort(settings_.TcpUdpSrvPort);
    appliedPanelPort_ = settings_.TcpUdpSrvPort;
  }
  emit settingsApplied();
}

bool TReceiverCore::ReloadSettings() {
  if (!log_) return false;
  try {
    TIniSettingsReader reader(dataDir_ + QStringLiteral("appSettings.ini"));
    QStringList changes;
    QString why;
    if (!reader.Reload(&changes, &why)) {
      log_->LogError(QStringLiteral("Settings not reloaded, the running settings stay: %1").arg(why));
      return false;
    }
    log_->LogImportant(changes.isEmpty() ? QStringLiteral("Settings reloaded: nothing changed")
                                         : QStringLiteral("Settings reloaded: %1").arg(changes.join(QStringLiteral(", "))));
    // A new default threshold moves the units still on the old one: their information is saved.
    if (!changes.filter(QRegularExpression(QStringLiteral("^CommTrouble[123]:"))).isEmpty()) status_->SetDeviceInfoChanged();
    settings_.FireOnChange();
    ApplySettings();
    return true;
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("ReloadSettings"), e);
    return false;
  }
}

void TReceiverCore::ProcessFrame(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                                const QString& address) {
  if (!interpreter_) return;
  std::lock_guard<std::mutex> lock(frameLock_);
  interpreter_->ProcessRecMsg(channel, connection, frame, port, address);
}

void TReceiverCore::SaveDeviceInfoIfChanged() {
  // The flag goes first: a failed save is retried only after the next change.
  if (deviceInfo_ && status_->TakeDeviceInfoChanged()) deviceInfo_->Save_DeviceInfo();
}

void TReceiverCore::Timer_isBadFwTimer() {
  try {
    const QStringList lines = FirmwareWatchLines(*units_, *allDevices_);
    if (!lines.isEmpty()) sounds_.PlayEventSoundAlways(kSoundFirmwareWatch);
    emit firmwareNotice(lines);  // empty lines close a notice whose units were all updated
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("Timer_isBadFwTimer"), e);
  }
}

void TReceiverCore::Shutdown() {
  if (shutDown_ || !log_) return;
  shutDown_ = true;
  try {
    emit shuttingDown();
    for (QTimer* timer : {&timerCommTr_, &timerEv10s_, &timerEv5min_, &timerIsBadFw_, &tmrEv2s_, &timerOnceCloseApp_}) {
      timer->stop();
    }
    if (transport_) transport_->Close();
    QDir().mkpath(dataDir_ + QStringLiteral("Resources"));
    // A receiver whose database never loaded knows no units: saving would wipe the file.
    if (started_) deviceInfo_->Save_DeviceInfo();
  } catch (const std::exception& e) {
    log_->ReportError(QStringLiteral("FormClose"), e);
  }
  log_->LogDisplay(QStringLiteral("Application closed\r\n"));
  log_->WaitUntilWritten();
}

}  // namespace portiva
