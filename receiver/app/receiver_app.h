#pragma once
// TReceiverApp: the whole receiver — the core plus the monitoring-station link and its supervision,
// the GSM modem with SMS intake and whitelist, and the viewer and web API service — built and
// started in order, applied together and closed together. Main thread only; borrows the clock
// and the sounds, which must outlive it; owns everything else.

#include <QObject>
#include <QString>
#include <memory>

#include "receiver/app/ms_station_output.h"
#include "receiver/app/receiver_core.h"
#include "receiver/panel/sms_whitelist_check.h"

namespace portiva {

class TCommTroubleSupervisor;
class TCoreSmsIntakeHooks;
class TCoreViewerLink;
class TEventJournal;
class TGsmService;
class TMsStationLink;
class TReceiverCommTroubleHooks;

class TReceiverApp : public QObject {
  Q_OBJECT
 public:
  TReceiverApp(const QString& dataDir, const TClock& clock, TEventSounds& sounds, const TReceiverTimings& timings = {},
              QObject* parent = nullptr);
  ~TReceiverApp() override;

  // The core is there from construction (a window hooks its prompts and table into it before Start).
  TReceiverCore& core() { return *core_; }

  // Start-up: the core (settings, logs, database, panel port), then the station link and its
  // supervision, the GSM service with the whitelist, the viewer servers, and the first
  // supervision pass. Returns the core's started flag.
  bool Start();

  // The parts exist once Start has run.
  TMsStationLink& stationLink() { return *stationLink_; }
  TEventJournal& journal() { return *journal_; }
  TGsmService& gsm() { return *gsm_; }
  TCoreViewerLink& viewerLink() { return *viewerLink_; }

 private:
  // The whitelist the interpreter asks; it exists only after the database is open, while the
  // interpreter is built before, so the core gets this stand-in that forwards once it is there.
  class WhitelistForwarder final : public TSmsWhitelistCheck {
   public:
    TSmsWhitelistCheck* target = nullptr;
    bool IsSmsSenderBlocked(const QString& phone) override { return target && target->IsSmsSenderBlocked(phone); }
    bool CheckSmsWhitelist(const QString& phone, const QString& account, const QString& imei) override {
      return !target || target->CheckSmsWhitelist(phone, account, imei);
    }
  };

  // The station, modem and viewer steps of ApplySettings; run after the core's own step.
  void ApplyOtherSettings();
  // The close steps of the parts, before the core's own (the core announces its close).
  void ShutdownParts();

  const TClock& clock_;
  TEventSounds& sounds_;
  TMsStationOutput stationOutput_;
  WhitelistForwarder whitelist_;
  std::unique_ptr<TReceiverCore> core_;
  std::unique_ptr<TEventJournal> journal_;
  std::unique_ptr<TMsStationLink> stationLink_;
  std::unique_ptr<TReceiverCommTroubleHooks> troubleHooks_;
  std::unique_ptr<TCommTroubleSupervisor> supervisor_;
  std::unique_ptr<TCoreSmsIntakeHooks> smsHooks_;
  std::unique_ptr<TGsmService> gsm_;
  std::unique_ptr<TCoreViewerLink> viewerLink_;
  bool started_ = false;  // the core's start-up succeeded
  bool partsShutDown_ = false;
};

}  // namespace portiva
