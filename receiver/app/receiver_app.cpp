#include "receiver/app/receiver_app.h"

#include "common/clock.h"
#include "receiver/app/core_sms_intake_hooks.h"
#include "receiver/app/core_viewer_link.h"
#include "receiver/app/receiver_comm_trouble_hooks.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_service.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/comm_trouble_supervisor.h"
#include "receiver/station/event_journal.h"
#include "receiver/station/ms_station_link.h"

namespace portiva {

TReceiverApp::TReceiverApp(const QString& dataDir, const TClock& clock, TEventSounds& sounds, const TReceiverTimings& timings,
                         QObject* parent)
    : QObject(parent),
      clock_(clock),
      sounds_(sounds),
      core_(std::make_unique<TReceiverCore>(dataDir, clock, sounds, nullptr, timings)) {
  core_->SetStationOutput(stationOutput_);
  core_->SetSmsWhitelist(whitelist_);
}

TReceiverApp::~TReceiverApp() {
  // The parts use the core's log, units and database: they go first, the station output detached
  // before its link and supervision.
  viewerLink_.reset();
  gsm_.reset();
  smsHooks_.reset();
  stationOutput_.Detach();
  supervisor_.reset();
  troubleHooks_.reset();
  stationLink_.reset();
  // Before the core: the acknowledgements waiting for the journal's disk sync use its transport.
  journal_.reset();
  core_.reset();
}

bool TReceiverApp::Start() {
  const QDateTime startTime = clock_.now();
  started_ = core_->Start();
  const bool started = started_;
  TReceiverCore& core = *core_;

  journal_ = std::make_unique<TEventJournal>(core.dataDir() + QLatin1String(TEventJournal::kFileName), clock_);
  // A receiver that did not start may share its data folder with one that runs: the journal is
  // that one's (the pending events would reach the station twice, a damaged-looking file be set aside).
  if (started) {
    QString setAside;
    if (!journal_->Open(&setAside)) {
      core.log().LogError(QStringLiteral("Event journal cannot be opened: %1").arg(journal_->LastError()), -1);
    }
    if (!setAside.isEmpty()) core.log().LogError(QStringLiteral("Event journal %1").arg(setAside), -1);
  }
  stationLink_ = std::make_unique<TMsStationLink>(core.settings(), core.log(), sounds_, clock_);
  stationLink_->AttachJournal(*journal_);
  connect(stationLink_.get(), &TMsStationLink::pendingChanged, &core.status(), &TReceiverStatus::SetPendingEvents);

  smsHooks_ = std::make_unique<TCoreSmsIntakeHooks>(
      stationOutput_, core.status(), core.registryHooks(), core.cidCodes(),
      [&core](const QByteArray& frame, const QString& sender) { core.ProcessFrame(kChannelSms, nullptr, frame, 0, sender); });
  gsm_ = std::make_unique<TGsmService>(core.dataDir(), core.settings(), core.log(), sounds_, clock_, core.units(),
                                       core.database(), *smsHooks_);
  whitelist_.target = &gsm_->whitelist();
  // A receiver whose database never loaded knows no units: its whitelist stays empty and unsaved.
  if (started) gsm_->whitelist().LoadOnStartUp();

  troubleHooks_ = std::make_unique<TReceiverCommTroubleHooks>(core.units(), core.database(), core.log(), clock_,
                                                              core.status(), &gsm_->whitelist());
  supervisor_ = std::make_unique<TCommTroubleSupervisor>(
      core.units(), core.settings(), core.database(), core.log(), clock_, startTime,
      [this](std::unique_ptr<TAbstractMsData> event) { stationLink_->SendToMs(std::move(event)); }, *troubleHooks_);
  stationOutput_.Attach(*stationLink_, *supervisor_);

  viewerLink_ = std::make_unique<TCoreViewerLink>(core, clock_, sounds_);
  viewerLink_->AttachStationLink(*stationLink_);

  connect(&core, &TReceiverCore::commTroubleTick, this, [this] { supervisor_->CheckCommSt(); });
  connect(&core, &TReceiverCore::tenSecondTick, gsm_.get(), &TGsmService::TenSecondTick);
  connect(&core, &TReceiverCore::housekeepingTick, gsm_.get(), &TGsmService::HousekeepingTick);
  connect(&core, &TReceiverCore::housekeepingTick, stationLink_.get(), &TMsStationLink::PruneHistory);
  // A later ApplySettings (the settings dialog's Save) reaches every part; so does the close.
  connect(&core, &TReceiverCore::settingsApplied, this, &TReceiverApp::ApplyOtherSettings);
  connect(&core, &TReceiverCore::shuttingDown, this, &TReceiverApp::ShutdownParts);

  ApplyOtherSettings();
  viewerLink_->SetStartupFinished();
  gsm_->SetStartUpFinished();
  if (started) supervisor_->CheckCommSt();  // the first pass does not wait a minute
  return started;
}

void TReceiverApp::ApplyOtherSettings() {
  // A receiver that did not start leaves the station link and the modem to the one that may run
  // on its folder; its viewer port still shows its start-up error to remote operators.
  if (started_) stationLink_->ApplySettings();
  viewerLink_->ApplySettings();
  if (started_) gsm_->ApplySettings();
}

void TReceiverApp::ShutdownParts() {
  if (partsShutDown_ || !gsm_) return;
  partsShutDown_ = true;
  gsm_->Shutdown(core_->IsStarted());
  viewerLink_->Shutdown();
}

}  // namespace portiva
