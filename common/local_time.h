#pragma once
// Local wall-clock times: the one place where calendar fields and stored wall-clock counts become
// local date-times, so a daylight-saving change never makes a real clock reading invalid. Pure
// functions of the process's time zone (TZ); callable from any thread.

#include <QDateTime>
#include <QList>
#include <QString>

namespace portiva {

// The local date-time the fields name. A reading in the spring gap (the hour the clock skipped)
// came from a clock that had not moved yet: it is the instant it names in the offset in force
// before the change (01:30 in a gap from 01:00 to 02:00 is 02:30 after it). A reading in the
// repeated autumn hour is its first occurrence. Invalid only when the fields name no calendar time.
QDateTime LocalDateTime(QDate date, QTime time);
QDateTime LocalDateTime(int year, int month, int day, int hour, int minute, int second);
// text read with a QDateTime format, then taken as LocalDateTime; invalid when the text names no
// calendar date-time.
QDateTime LocalDateTimeFromString(const QString& text, const QString& format);

// Milliseconds the local wall clock shows, counted from 1970-01-01 00:00 as if it were UTC: the
// count the stored formats and the link's time stamps keep. Only for invalid t: 0.
qint64 WallClockMs(const QDateTime& t);
// The local date-time such a count names, as LocalDateTime.
QDateTime LocalDateTimeOfWallClockMs(qint64 ms);
// Every instant the clock showed the count at, earliest first: both passes of the repeated hour,
// else the one LocalDateTimeOfWallClockMs names.
QList<QDateTime> LocalDateTimesOfWallClockMs(qint64 ms);

// The old platform's day number of the local wall clock: days since 1899-12-30 00:00, the time of
// day as fraction; 0 for invalid t. LocalDateTimeOfDayNumber reads it back, as LocalDateTime.
double WallClockDayNumber(const QDateTime& t);
QDateTime LocalDateTimeOfDayNumber(double days);

// Once at the start of main, before any other thread: the system's zone file is read once instead
// of at every clock reading (with TZ unset the C library checks /etc/localtime again on each local
// time it works out, a fifth of the receiver's time per frame). A TZ already set is kept. Daylight-
// saving changes are in the zone's rules and apply at once; a new zone chosen for the running
// machine applies from the next start.
void ReadTimeZoneOnce();

}  // namespace portiva
