#include "common/local_time.h"

#include <QtGlobal>

#include <algorithm>
#include <ctime>

namespace portiva {

namespace {

constexpr qint64 kDayMs = 86'400'000;
const qint64 kDayNumberZero = QDate(1899, 12, 30).toJulianDay();
const qint64 kUnixEpochDay = QDate(1970, 1, 1).toJulianDay();

qint64 OffsetMsAt(qint64 utcMs) { return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc() * 1000LL; }

}  // namespace

QList<QDateTime> LocalDateTimesOfWallClockMs(qint64 wall) {
  // Every zone's offset lies within a day of UTC and changes at most once around one reading, so
  // the offsets a day either side are the ones the reading can be in.
  const qint64 before = OffsetMsAt(wall - kDayMs);
  const qint64 after = OffsetMsAt(wall + kDayMs);
  QList<QDateTime> instants;
  // The larger offset names the earlier instant.
  for (const qint64 offset : {std::max(before, after), std::min(before, after)}) {
    QDateTime instant = QDateTime::fromMSecsSinceEpoch(wall - offset, Qt::LocalTime);
    if (instant.offsetFromUtc() * 1000LL == offset) instants << std::move(instant);
    if (before == after) break;
  }
  // In the gap: the clock still showed the offset before the change.
  if (instants.isEmpty()) instants << QDateTime::fromMSecsSinceEpoch(wall - before, Qt::LocalTime);
  return instants;
}

QDateTime LocalDateTimeOfWallClockMs(qint64 wall) { return LocalDateTimesOfWallClockMs(wall).constFirst(); }

QDateTime LocalDateTime(QDate date, QTime time) {
  if (!date.isValid() || !time.isValid()) return {};
  return LocalDateTimeOfWallClockMs(QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch());
}

QDateTime LocalDateTime(int year, int month, int day, int hour, int minute, int second) {
  return LocalDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

QDateTime LocalDateTimeFromString(const QString& text, const QString& format) {
  // Read as UTC, where every field combination that names a calendar time is valid.
  const QDateTime fields = QDateTime::fromString(text + QStringLiteral(" UTC"), format + QStringLiteral(" t"));
  return fields.isValid() ? LocalDateTime(fields.date(), fields.time()) : QDateTime();
}

qint64 WallClockMs(const QDateTime& t) {
  if (!t.isValid()) return 0;
  return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
}

double WallClockDayNumber(const QDateTime& t) {
  if (!t.isValid()) return 0.0;
  return double(t.date().toJulianDay() - kDayNumberZero) + t.time().msecsSinceStartOfDay() / double(kDayMs);
}

QDateTime LocalDateTimeOfDayNumber(double days) {
  const qint64 wholeDays = qint64(days);
  const qint64 ms = qint64((days - double(wholeDays)) * double(kDayMs) + 0.5);
  return LocalDateTimeOfWallClockMs((wholeDays + kDayNumberZero - kUnixEpochDay) * kDayMs + ms);
}

void ReadTimeZoneOnce() {
  // ":/etc/localtime" is the C library's own default; set, it is read once and not checked again.
  if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
  tzset();
}

}  // namespace portiva
