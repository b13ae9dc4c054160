#pragma once
// TReceiverApp: the whole receiver — the core plus the monitoring-station link and its supervision,
// the GSM modem with SMS intake and whitelist, and the viewer and web API service — every part
// built by the constructor, started in order, applied together and closed together. Main thread
// only; borrows the clock, the sounds and the operator prompts, which must outlive it; owns
// everything else.

#include <QObject>
#include <QString>

#include "receiver/app/core_sms_intake_hooks.h"
#include "receiver/app/core_viewer_link.h"
#include "receiver/app/receiver_comm_trouble_hooks.h"
#include "receiver/app/receiver_core.h"
#include "receiver/gsm/gsm_service.h"
#include "receiver/station/comm_trouble_supervisor.h"
#include "receiver/station/event_journal.h"
#include "receiver/station/ms_station_link.h"

namespace portiva {

class TReceiverApp : public QObject, private TStationOutput, private TSmsWhitelistCheck {
  Q_OBJECT
 public:
  // prompts: the operator's (a window's); null: none, as headless.
  TReceiverApp(const QString& dataDir, const TClock& clock, TEventSounds& sounds, const TReceiverTimings& timings = {},
               TOperatorPrompts* prompts = nullptr, QObject* parent = nullptr);
  ~TReceiverApp() override;

  // Start-up, in this order: settings, logs, the database with the device information, Contact
  // ID codes and device import; the event journal and the SMS whitelist; the ports (panel, station
  // link, viewer servers, modem); the first supervision pass. Returns the core's started flag.
  bool Start();

  TReceiverCore& core() { return core_; }
  TMsStationLink& stationLink() { return stationLink_; }
  TEventJournal& journal() { return journal_; }
  TCommTroubleSupervisor& supervisor() { return supervisor_; }
  TGsmService& gsm() { return gsm_; }
  TCoreViewerLink& viewerLink() { return viewerLink_; }

 private:
  // TStationOutput: the station link and the supervision as the interpreter and the SMS intake
  // see them. "May an event be made now" is answered with "a protocol object exists", not with
  // the link state: events made while the station is away are queued and sent once it is back;
  // with the connection type None nothing is made.
  bool MsLinkUp() const override;
  bool IsCidLineProtocol() const override;
  void SendToMs(std::unique_ptr<TAbstractMsData> event) override;
  void AfterDurable(std::function<void()> action, std::function<void()> lost = {}) override;
  void Send_CommRestore_ifNeed(int unit) override;
  // TSmsWhitelistCheck: the GSM service's whitelist.
  bool IsSmsSenderBlocked(const QString& phone) override;
  bool CheckSmsWhitelist(const QString& phone, const QString& account, const QString& imei) override;

  void OpenJournal();
  // The station, viewer and modem steps of ApplySettings; run after the core's own step.
  void ApplyOtherSettings();
  // The close steps of the parts, before the core's own (the core announces its close).
  void ShutdownParts();

  // Built in this order, freed the other way: the parts use the core's log, units and database;
  // the journal goes after the link and before the core (the acknowledgements waiting for its
  // disk sync use the core's transport).
  TReceiverCore core_;
  TEventJournal journal_;
  TMsStationLink stationLink_;
  TCoreSmsIntakeHooks smsHooks_;
  TGsmService gsm_;
  TReceiverCommTroubleHooks troubleHooks_;
  TCommTroubleSupervisor supervisor_;
  TCoreViewerLink viewerLink_;
  bool partsShutDown_ = false;
};

}  // namespace portiva
