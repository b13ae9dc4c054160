#pragma once
// The spring clock change: the detector of the one-hour jump and the correction that moves the
// units' last test times forward with it. Main thread only; the detector keeps one value.

#include <QDateTime>

namespace portiva {

class ReceiverLog;
class TUnitDatabase;
class TUnitTable;

class TSummerTimeDetector {
 public:
  // True when now is a Sunday in March after the 24th, before 08:00 with minutes below 6, later
  // than the previous call and 57..63 whole wall-clock minutes after it. Every call then becomes
  // the previous call; the first call answers false.
  bool IsSummerTimeJump(const QDateTime& now);

 private:
  QDateTime previous_;
};

// Every unit in use whose three trouble bits are not all set and whose last test time is more
// than 60 seconds away from now gets one hour added to it, written to the database and logged.
// A failure ends the loop and is reported with the place "AllUnits_IncLastTestTime1H".
void AllUnits_IncLastTestTime1H(TUnitTable& units, TUnitDatabase& database, ReceiverLog& log, const QDateTime& now);

}  // namespace portiva
