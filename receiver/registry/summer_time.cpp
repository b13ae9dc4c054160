/*
 * Detects the one-hour forward jump of the wall clock and moves the units' last test times to
 * match. IsSummerTimeJump compares each call with the one before, kept in previous_. On a jump it
 * stores the shift that ClockShiftSeconds returns. AllUnits_IncLastTestTime1H then adds that shift
 * to each qualifying unit's last test time and writes it straight to the database.
 */
#include "receiver/registry/summer_time.h"

#include <cstdlib>
#include <exception>

#include "common/date_text.h"
#include "common/local_time.h"
#include "common/unit_id_codec.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

namespace {

// The last Sunday of March always falls after the 24th, since March has 31 days.
constexpr int kLastDayBefore = 24;
constexpr int kBeforeHour = 8;
constexpr int kMinutesBelow = 6;
// Both bounds are exclusive, so only whole differences of 57 to 63 minutes count.
constexpr qint64 kJumpMinMinutes = 56;  // exclusive
constexpr qint64 kJumpMaxMinutes = 64;  // exclusive
constexpr quint8 kAllTroubleBits = 7;
constexpr qint64 kKeepWithinSeconds = 60;
constexpr qint64 kOneHour = 3600;

// Seconds as the wall clock shows them: a clock change counts as the hour it jumps.
qint64 WallClockSeconds(const QDateTime& t) { return WallClockMs(t) / 1000; }

}  // namespace

bool TSummerTimeDetector::IsSummerTimeJump(const QDateTime& now) {
  bool jump = false;
  if (previous_.isValid()) {
    const QDate day = now.date();
    const QTime time = now.time();
    // Whole minutes, rounded toward zero: a difference of 3599 wall-clock seconds gives 59.
    const qint64 minutes = (WallClockSeconds(now) - WallClockSeconds(previous_)) / 60;
    jump = day.dayOfWeek() == Qt::Sunday && day.month() == 3 && day.day() > kLastDayBefore &&
           time.hour() < kBeforeHour && time.minute() < kMinutesBelow && minutes > kJumpMinMinutes &&
           minutes < kJumpMaxMinutes && WallClockSeconds(now) > WallClockSeconds(previous_);
    // If the clock was put forward with the UTC offset unchanged, the shift is 3600 - 0 = 3600. If
    // the offset went from 3600 to 7200, it is 3600 - 3600 = 0. Without a jump the shift is 0.
    shiftSeconds_ = jump ? kOneHour - (now.offsetFromUtc() - previous_.offsetFromUtc()) : 0;
  }
  // Updated on every call, including the first and every call that is not a jump.
  previous_ = now;
  return jump;
}

void AllUnits_IncLastTestTime1H(TUnitTable& units, TUnitDatabase& database, TReceiverLog& log, const QDateTime& now,
                                qint64 shiftSeconds) {
  if (shiftSeconds == 0) return;
  try {
    for (int unit = 0; unit < TUnitTable::size(); ++unit) {
      TUnitStruct& u = units[unit];
      if (u.inUse != 1 || u.troubleBits == kAllTroubleBits) continue;
      // An invalid time counts as far from now, so it is shifted starting from DbBaseDate.
      const qint64 away = u.lastTestTime.isValid() ? std::llabs(u.lastTestTime.secsTo(now)) : kKeepWithinSeconds + 1;
      if (away <= kKeepWithinSeconds) continue;
      const QDateTime old = u.lastTestTime;
      u.lastTestTime = (old.isValid() ? old : DbBaseDate()).addSecs(shiftSeconds);
      // Written straight to the file, not left for a pending flush.
      database.WriteUnitField(unit, dbfield::kLastTestTime, DbTimeBytes(u.lastTestTime));
      log.LogImportant(QStringLiteral("[Unit %1] - Change LastTestTime [%2] -> [%3] due SummerTime")
                           .arg(UnitIdText(unit), DateTimeText(old), DateTimeText(u.lastTestTime)),
                       unit);
    }
  } catch (const std::exception& e) {
    // Units handled before the failure keep their new times in memory and in the file.
    log.ReportError(QStringLiteral("AllUnits_IncLastTestTime1H"), e);
  }
}

}  // namespace portiva
