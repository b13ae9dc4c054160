/*
 * Each hook the supervision calls is forwarded to the receiver part that holds the state. The
 * summer-time detector answers the jump question and supplies the clock shift. The whitelist
 * receives the comm-loss marks, if one was given. A unit's trouble change raises the
 * devices-changed flag and asks the grid to repaint.
 */
#include "receiver/app/receiver_comm_trouble_hooks.h"

#include "common/clock.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/panel/receiver_status.h"

namespace portiva {

TReceiverCommTroubleHooks::TReceiverCommTroubleHooks(TUnitTable& units, TUnitDatabase& database, TReceiverLog& log,
                                                     const TClock& clock, TReceiverStatus& status,
                                                     TSmsWhitelist* whitelist)
    : units_(units), database_(database), log_(log), clock_(clock), status_(status), whitelist_(whitelist) {}

bool TReceiverCommTroubleHooks::IsSummerTimeJump() { return summerTime_.IsSummerTimeJump(clock_.now()); }

void TReceiverCommTroubleHooks::AllUnits_IncLastTestTime1H() {
  // The shift comes from the same detector that answered IsSummerTimeJump, so the test times move
  // by the amount that detector saw.
  portiva::AllUnits_IncLastTestTime1H(units_, database_, log_, clock_.now(), summerTime_.ClockShiftSeconds());
}

void TReceiverCommTroubleHooks::SetWhitelistCommState(const QString& address, bool lost) {
  // Without a whitelist (no SMS intake) the mark is dropped.
  if (whitelist_) whitelist_->SetWhitelistCommState(address, lost);
}

void TReceiverCommTroubleHooks::UnitTroubleChanged(int) {
  status_.RequestGridRepaint();
  status_.SetDevicesChanged();
}

}  // namespace portiva
