#include "receiver/app/receiver_app.h"

#include "common/clock.h"
#include "receiver/app/core_registry_hooks.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

TReceiverApp::TReceiverApp(const QString& dataDir, const TClock& clock, TEventSounds& sounds,
                           const TReceiverTimings& timings, TOperatorPrompts* prompts, QObject* parent)
    : QObject(parent),
      core_(dataDir, clock, sounds, TCoreOutlets{this, this, prompts}, timings),
      journal_(core_.dataDir() + QLatin1String(TEventJournal::kFileName), clock),
      stationLink_(core_.settings(), core_.log(), sounds, clock, timings.station),
      smsHooks_(static_cast<TStationOutput&>(*this), core_.status(), core_.registryHooks(), core_.cidCodes(),
                [this](const QByteArray& frame, const QString& sender) {
                  core_.ProcessFrame(kChannelSms, nullptr, frame, 0, sender);
                }),
      gsm_(core_.dataDir(), core_.settings(), core_.log(), sounds, clock, core_.units(), core_.database(), smsHooks_,
           timings.gsm),
      troubleHooks_(core_.units(), core_.database(), core_.log(), clock, core_.status(), &gsm_.whitelist()),
      supervisor_(core_.units(), core_.settings(), core_.database(), core_.log(), clock, clock.now(),
                  [this](std::unique_ptr<TAbstractMsData> event) { stationLink_.SendToMs(std::move(event)); },
                  troubleHooks_),
      viewerLink_(core_, &stationLink_, &journal_, clock, sounds, timings.viewers) {
  stationLink_.AttachJournal(journal_);
  TReceiverCore* core = &core_;
  connect(&stationLink_, &TMsStationLink::pendingChanged, &core_.status(), &TReceiverStatus::SetPendingEvents);
  connect(core, &TReceiverCore::commTroubleTick, this, [this] { supervisor_.CheckCommSt(); });
  connect(core, &TReceiverCore::tenSecondTick, &gsm_, &TGsmService::TenSecondTick);
  connect(core, &TReceiverCore::housekeepingTick, &gsm_, &TGsmService::HousekeepingTick);
  connect(core, &TReceiverCore::housekeepingTick, &stationLink_, &TMsStationLink::PruneHistory);
  // Every application of the settings (the start, the dialog's Save, a reload) reaches every part;
  // so does the close.
  connect(core, &TReceiverCore::settingsApplied, this, &TReceiverApp::ApplyOtherSettings);
  connect(core, &TReceiverCore::shuttingDown, this, &TReceiverApp::ShutdownParts);
}

TReceiverApp::~TReceiverApp() = default;

bool TReceiverApp::Start() {
  const bool started = core_.Load();
  // A receiver that did not start may share its data folder with one that runs: the journal and
  // the whitelist are that one's (the pending events would reach the station twice, a
  // damaged-looking file be set aside; a whitelist of no known units be saved).
  if (started) {
    OpenJournal();
    gsm_.whitelist().LoadOnStartUp();
  }
  // Units may report during the grace period of a failed start too.
  core_.ApplySettings();
  viewerLink_.SetStartupFinished();
  gsm_.SetStartUpFinished();
  if (started) supervisor_.CheckCommSt();  // the first pass does not wait a minute
  return started;
}

void TReceiverApp::OpenJournal() {
  QString setAside;
  if (!journal_.Open(&setAside)) {
    core_.log().LogError(QStringLiteral("Event journal cannot be opened: %1").arg(journal_.LastError()), -1);
  }
  if (!setAside.isEmpty()) core_.log().LogError(QStringLiteral("Event journal %1").arg(setAside), -1);
}

void TReceiverApp::ApplyOtherSettings() {
  // A receiver that did not start leaves the station link and the modem to the one that may run
  // on its folder; its viewer port still shows its start-up error to remote operators.
  const bool started = core_.IsStarted();
  if (started) stationLink_.ApplySettings();
  viewerLink_.ApplySettings();
  if (started) gsm_.ApplySettings();
}

void TReceiverApp::ShutdownParts() {
  if (partsShutDown_) return;
  partsShutDown_ = true;
  gsm_.Shutdown(core_.IsStarted());
  viewerLink_.Shutdown();
}

bool TReceiverApp::MsLinkUp() const { return stationLink_.AcceptsEvents(); }

bool TReceiverApp::IsCidLineProtocol() const { return stationLink_.IsCidLineProtocol(); }

void TReceiverApp::SendToMs(std::unique_ptr<TAbstractMsData> event) { stationLink_.SendToMs(std::move(event)); }

void TReceiverApp::AfterDurable(std::function<void()> action, std::function<void()> lost) {
  stationLink_.AfterDurable(std::move(action), std::move(lost));
}

void TReceiverApp::Send_CommRestore_ifNeed(int unit) { supervisor_.Send_CommRestore_ifNeed(unit); }

bool TReceiverApp::IsSmsSenderBlocked(const QString& phone) { return gsm_.whitelist().IsSmsSenderBlocked(phone); }

bool TReceiverApp::CheckSmsWhitelist(const QString& phone, const QString& account, const QString& imei) {
  return gsm_.whitelist().CheckSmsWhitelist(phone, account, imei);
}

}  // namespace portiva
