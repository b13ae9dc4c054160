#pragma once
// The spring clock change: the detector of the one-hour jump of the wall clock and the correction
// that moves the units' last test times by as much as the jump moved the instants. Main thread
// only; the detector keeps the previous call.

#include <QDateTime>

namespace portiva {

class TReceiverLog;
class TUnitDatabase;
class TUnitTable;

class TSummerTimeDetector {
 public:
  // True when now is a Sunday in March after the 24th, before 08:00 with minutes below 6, later
  // than the previous call and 57..63 whole wall-clock minutes after it. Every call then becomes
  // the previous call; the first call answers false.
  bool IsSummerTimeJump(const QDateTime& now);
  // How far the last jump moved the instants, in seconds: the hour less the change of the UTC
  // offset between the two calls. 0 where the time zone made the change (the instants, and with
  // them every silence, went on as ever); 3600 where the clock itself was put forward.
  qint64 ClockShiftSeconds() const { return shiftSeconds_; }

 private:
  QDateTime previous_;
  qint64 shiftSeconds_ = 0;
};

// With a shift other than 0: every unit in use whose three trouble bits are not all set and whose
// last test time is more than 60 seconds away from now gets the shift added to it, written to the
// database and logged. A failure ends the loop and is reported with the place
// "AllUnits_IncLastTestTime1H".
void AllUnits_IncLastTestTime1H(TUnitTable& units, TUnitDatabase& database, TReceiverLog& log, const QDateTime& now,
                                qint64 shiftSeconds);

}  // namespace portiva
