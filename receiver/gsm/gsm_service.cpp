/*
 * Builds the SMS fallback parts in member order: the whitelist, the failure reporter, the modem
 * driver that borrows the reporter, and the intake that uses the whitelist. The driver's SMS texts
 * go to the intake, and its deletions wait on the hooks' AfterDurable; failure events go to
 * hooks.SendToMs, and their flag changes are saved through SaveSettings. The public calls forward
 * the core's timers and shutdown to the modem and whitelist.
 */
#include "receiver/gsm/gsm_service.h"

#include <exception>

#include "receiver/config/ini_settings_reader.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_failure_reporter.h"
#include "receiver/gsm/sms_intake.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/log/receiver_log.h"
#include "receiver/station/ms_data.h"

namespace portiva {

// The initialiser order follows the member declaration order, so every part exists before the part
// that borrows it is made.
TGsmService::TGsmService(const QString& dataDir, TSettings& settings, TReceiverLog& log, TEventSounds& sounds,
                         const TClock& clock, TUnitTable& units, TUnitDatabase& database, TSmsIntakeHooks& hooks,
                         TGsmTimings timings, QObject* parent)
    : QObject(parent),
      dataDir_(dataDir),
      settings_(settings),
      log_(log),
      whitelist_(std::make_unique<TSmsWhitelist>(dataDir, log, sounds, clock, settings)),
      failures_(std::make_unique<TGsmFailureReporter>(
          settings, [&hooks](std::unique_ptr<TAbstractMsData> event) { hooks.SendToMs(std::move(event)); },
          [this] { SaveSettings(); })),
      modem_(std::make_unique<TGsmModem>(settings, log, *failures_, timings)),
      intake_(std::make_unique<TSmsIntake>(units, database, *whitelist_, settings, log, clock, hooks)) {
  // The hooks are captured by reference and must outlive the modem.
  modem_->SetDeletionGate([&hooks](std::function<void()> remove, std::function<void()> lost) {
    hooks.AfterDurable(std::move(remove), std::move(lost));
  });
  connect(modem_.get(), &TGsmModem::smsTextReceived, this,
          [this](const QString& text, const QString& sender) { intake_->SendSMStoMS(text, sender); });
}

// Defined here, where the owned types are complete; members go in reverse order, so the intake and
// modem are destroyed before the reporter and whitelist they use.
TGsmService::~TGsmService() = default;

void TGsmService::ApplySettings() { modem_->ApplySettings(); }

void TGsmService::SetStartUpFinished() { modem_->SetStartUpFinished(); }

void TGsmService::TenSecondTick() { modem_->ReconnectTick(); }

void TGsmService::HousekeepingTick() { whitelist_->SaveIfChanged(); }

void TGsmService::Shutdown(bool started) {
  modem_->Shutdown();
  if (started) whitelist_->SaveWhitelist();
}

void TGsmService::SaveSettings() {
  try {
    // The file is written whole from the current settings; a failure is logged and not thrown back
    // to the failure reporter.
    TIniSettingsReader(dataDir_ + QStringLiteral("appSettings.ini")).WriteSettings(settings_);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("SaveSettings"), e);
  }
}

}  // namespace portiva
