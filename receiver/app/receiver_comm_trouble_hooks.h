#pragma once
// TReceiverCommTroubleHooks: the supervision's hooks as the receiver fills them: the spring
// summer-time detector and shift of the registry, the SMS whitelist's marks, the devices-changed
// flag and the grid repaint. Main thread only; borrows everything passed in, which must outlive it.

#include "receiver/registry/summer_time.h"
#include "receiver/station/comm_trouble_supervisor.h"

namespace portiva {

class TReceiverStatus;
class TSmsWhitelist;

class TReceiverCommTroubleHooks final : public TCommTroubleHooks {
 public:
  // whitelist may be null (a receiver without SMS intake).
  TReceiverCommTroubleHooks(TUnitTable& units, TUnitDatabase& database, TReceiverLog& log, const TClock& clock,
                            TReceiverStatus& status, TSmsWhitelist* whitelist);

  bool IsSummerTimeJump() override;
  void AllUnits_IncLastTestTime1H() override;
  void SetWhitelistCommState(const QString& address, bool lost) override;
  void UnitTroubleChanged(int unit) override;

 private:
  TUnitTable& units_;
  TUnitDatabase& database_;
  TReceiverLog& log_;
  const TClock& clock_;
  TReceiverStatus& status_;
  TSmsWhitelist* whitelist_;
  TSummerTimeDetector summerTime_;
};

}  // namespace portiva
