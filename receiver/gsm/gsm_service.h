#pragma once
// TGsmService: the receiver's SMS fallback in one piece for the core to own: the SMS whitelist,
// the modem driver with its failure reports, and the SMS intake fed by the driver. Main thread
// only. Borrows the settings, log, sounds, clock, unit table, database and intake hooks, which
// must outlive it; owns the whitelist, driver, failure reporter and intake.

#include <QObject>
#include <QString>

#include <memory>

#include "receiver/gsm/gsm_modem.h"

namespace portiva {

class TClock;
class TEventSounds;
class TReceiverLog;
class TGsmFailureReporter;
class TSettings;
class TSmsIntake;
class TSmsIntakeHooks;
class TSmsWhitelist;
class TUnitDatabase;
class TUnitTable;

class TGsmService : public QObject {
  Q_OBJECT
 public:
  // dataDir: the program's data folder, ending in "/" (Resources/wdata.csv, appSettings.ini).
  // The failure events go to hooks.SendToMs like the SMS events.
  TGsmService(const QString& dataDir, TSettings& settings, TReceiverLog& log, TEventSounds& sounds, const TClock& clock,
              TUnitTable& units, TUnitDatabase& database, TSmsIntakeHooks& hooks, TGsmTimings timings = {},
              QObject* parent = nullptr);
  ~TGsmService() override;

  TSmsWhitelist& whitelist() { return *whitelist_; }
  TGsmModem& modem() { return *modem_; }
  TSmsIntake& intake() { return *intake_; }

  // ApplySettings' modem step: opens the link the settings name, or closes it for None.
  void ApplySettings();
  // The end of start-up: serial data is taken from now on.
  void SetStartUpFinished();
  // Timer_ev10s: reopens a modem link that is down.
  void TenSecondTick();
  // Timer_ev5min: saves the whitelist when it changed.
  void HousekeepingTick();
  // A confirmed close: the modem link closes; the whitelist is saved when the receiver had started
  // (a receiver whose start failed never loaded it, and saving would wipe the file).
  void Shutdown(bool started);

 private:
  // SaveSettings for the failure-detected flags: appSettings.ini written whole ("SaveSettings").
  void SaveSettings();

  const QString dataDir_;
  TSettings& settings_;
  TReceiverLog& log_;
  std::unique_ptr<TSmsWhitelist> whitelist_;
  std::unique_ptr<TGsmFailureReporter> failures_;
  std::unique_ptr<TGsmModem> modem_;
  std::unique_ptr<TSmsIntake> intake_;
};

}  // namespace portiva
