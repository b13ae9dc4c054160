// Calendar fields to local date-times around the clock changes of three zones: the spring gap, the
// repeated autumn hour, impossible fields, texts, wall-clock counts and whole minutes.
#include "common/local_time.h"

#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

using test::ScopedTimeZone;

// Parses ISO text such as "…Z" and converts it to UTC, so it compares equal to t.toUTC() below.
QDateTime Utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC(); }

// One case: a zone, the local fields asked for, the instant they must name, and how that instant's
// clock reads.
struct Reading {
  const char* zone;
  QDate date;
  QTime time;
  const char* utc;      // the instant it names
  const char* shownAs;  // the local clock text of that instant
};

// Just before, inside and just after each change; a gap reading is taken in the offset before the
// change, a repeated one is its first occurrence.
const Reading kReadings[] = {
    {"Europe/London", QDate(2026, 3, 29), QTime(0, 59, 59), "2026-03-29T00:59:59Z", "2026-03-29 00:59:59"},
    {"Europe/London", QDate(2026, 3, 29), QTime(1, 30), "2026-03-29T01:30:00Z", "2026-03-29 02:30:00"},
    {"Europe/London", QDate(2026, 3, 29), QTime(2, 0), "2026-03-29T01:00:00Z", "2026-03-29 02:00:00"},
    {"Europe/London", QDate(2026, 10, 25), QTime(0, 59, 59), "2026-10-24T23:59:59Z", "2026-10-25 00:59:59"},
    {"Europe/London", QDate(2026, 10, 25), QTime(1, 30), "2026-10-25T00:30:00Z", "2026-10-25 01:30:00"},
    {"Europe/London", QDate(2026, 10, 25), QTime(2, 0), "2026-10-25T02:00:00Z", "2026-10-25 02:00:00"},
    {"America/New_York", QDate(2026, 3, 8), QTime(1, 59, 59), "2026-03-08T06:59:59Z", "2026-03-08 01:59:59"},
    {"America/New_York", QDate(2026, 3, 8), QTime(2, 30), "2026-03-08T07:30:00Z", "2026-03-08 03:30:00"},
    {"America/New_York", QDate(2026, 3, 8), QTime(3, 0), "2026-03-08T07:00:00Z", "2026-03-08 03:00:00"},
    {"America/New_York", QDate(2026, 11, 1), QTime(1, 30), "2026-11-01T05:30:00Z", "2026-11-01 01:30:00"},
    {"America/New_York", QDate(2026, 11, 1), QTime(2, 0), "2026-11-01T07:00:00Z", "2026-11-01 02:00:00"},
    {"Australia/Sydney", QDate(2026, 10, 4), QTime(2, 30), "2026-10-03T16:30:00Z", "2026-10-04 03:30:00"},
    {"Australia/Sydney", QDate(2026, 4, 5), QTime(2, 30), "2026-04-04T15:30:00Z", "2026-04-05 02:30:00"},
    {"Australia/Sydney", QDate(2026, 4, 5), QTime(3, 0), "2026-04-04T17:00:00Z", "2026-04-05 03:00:00"},
    {"UTC", QDate(2026, 3, 29), QTime(1, 30), "2026-03-29T01:30:00Z", "2026-03-29 01:30:00"},
};

// Every reading must reach the same instant by four routes: date and time, six numbers, text, and
// a wall-clock count round trip. Worked gap case: London 2026-03-29 01:30 is taken at the
// pre-change offset +0, so it is 01:30Z, which the clock shows as 02:30 BST. The repeated London
// 01:30 on 25 October is its first pass at +1, so 00:30Z.
TEST(LocalDateTime, EveryReadingAroundTheChangesIsTheInstantItsClockNamed) {
  for (const Reading& r : kReadings) {
    // The zone is set per reading, inside the loop body, so each reading runs under its own zone.
    const ScopedTimeZone zone(r.zone);
    const QString where = QStringLiteral("%1 %2 %3").arg(r.zone, r.date.toString(Qt::ISODate), r.time.toString());
    const QDateTime t = LocalDateTime(r.date, r.time);
    ASSERT_TRUE(t.isValid()) << where.toStdString();
    EXPECT_EQ(t.toUTC(), Utc(r.utc)) << where.toStdString();
    EXPECT_EQ(t.toString("yyyy-MM-dd hh:mm:ss"), QString::fromLatin1(r.shownAs)) << where.toStdString();
    const QDateTime fromNumbers = LocalDateTime(r.date.year(), r.date.month(), r.date.day(), r.time.hour(),
                                                r.time.minute(), r.time.second());
    EXPECT_EQ(fromNumbers, t) << where.toStdString();
    const QString text = r.date.toString("yyyy-MM-dd ") + r.time.toString("hh:mm:ss");
    EXPECT_EQ(LocalDateTimeFromString(text, "yyyy-MM-dd hh:mm:ss"), t) << where.toStdString();
    // The wall-clock count holds only the shown fields. Converting it back must still pick the
    // same instant, including gap and repeated-hour readings.
    EXPECT_EQ(LocalDateTimeOfWallClockMs(WallClockMs(LocalDateTime(r.date, r.time))), t) << where.toStdString();
  }
}

// Month 13, 30 February, hour 25, minute 60 and a null date fail, and so do unparsable or empty
// text. 29 February 2024 is valid because 2024 is a leap year. A time inside the spring gap is not
// impossible: kReadings resolves it.
TEST(LocalDateTime, OnlyFieldsThatNameNoCalendarTimeAreImpossible) {
  const ScopedTimeZone zone("Europe/London");
  EXPECT_FALSE(LocalDateTime(2026, 13, 1, 0, 0, 0).isValid());
  EXPECT_FALSE(LocalDateTime(2026, 2, 30, 0, 0, 0).isValid());
  EXPECT_FALSE(LocalDateTime(2026, 3, 29, 25, 0, 0).isValid());
  EXPECT_FALSE(LocalDateTime(2026, 3, 29, 1, 60, 0).isValid());
  EXPECT_FALSE(LocalDateTime(QDate(), QTime(1, 0)).isValid());
  EXPECT_TRUE(LocalDateTime(2024, 2, 29, 23, 59, 59).isValid());
  EXPECT_FALSE(LocalDateTimeFromString("2026-02-30 01:30:00", "yyyy-MM-dd hh:mm:ss").isValid());
  EXPECT_FALSE(LocalDateTimeFromString("yesterday", "yyyy-MM-dd hh:mm:ss").isValid());
  EXPECT_FALSE(LocalDateTimeFromString("", "yyyy-MM-dd hh:mm:ss").isValid());
}

TEST(WallClockMs, CountsTheFieldsTheClockShows) {
  for (const char* name : {"Europe/London", "Australia/Sydney"}) {
    const ScopedTimeZone zone(name);
    const QDateTime summer = LocalDateTime(QDate(2026, 7, 1), QTime(12, 0, 0, 250));
    EXPECT_EQ(WallClockMs(summer), QDateTime(QDate(2026, 7, 1), QTime(12, 0, 0, 250), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(LocalDateTimeOfWallClockMs(WallClockMs(summer)), summer);
  }
  EXPECT_EQ(WallClockMs(QDateTime()), 0);
}

// In New York the autumn 01:30 occurs twice, giving 05:30Z under EDT (-4) and 06:30Z under EST
// (-5), in that order. 02:30 after the repeat, and the spring-gap 02:30 taken at the pre-change
// offset, each give one instant.
TEST(LocalDateTimesOfWallClockMs, BothPassesOfTheRepeatedHourAndOneInstantElsewhere) {
  const ScopedTimeZone zone("America/New_York");
  // Builds the wall-clock count by reading the fields as if they were UTC, the same way
  // WallClockMs counts.
  const auto instants = [](QDate date, QTime time) {
    return LocalDateTimesOfWallClockMs(QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch());
  };
  EXPECT_EQ(instants(QDate(2026, 11, 1), QTime(1, 30)),
            (QList<QDateTime>{Utc("2026-11-01T05:30:00Z"), Utc("2026-11-01T06:30:00Z")}));
  EXPECT_EQ(instants(QDate(2026, 11, 1), QTime(2, 30)), QList<QDateTime>{Utc("2026-11-01T07:30:00Z")});
  EXPECT_EQ(instants(QDate(2026, 3, 8), QTime(2, 30)), QList<QDateTime>{Utc("2026-03-08T07:30:00Z")});
}

}  // namespace
}  // namespace portiva
