// The spring clock change: the detector called once a minute, and the correction of last test times.
#include "registry_fixture.h"

#include "receiver/registry/firmware_watch.h"
#include "receiver/registry/summer_time.h"
#include "common/local_time.h"
#include "tests/support/time_zone.h"

namespace portiva::test {
namespace {

// Calls the detector every minute from 01:50 to 01:59, then from 03:00 to 03:10 (the clock
// jumped); answers at which wall-clock times it said true.
QStringList JumpsOnDay(const QDate& day) {
  TSummerTimeDetector detector;
  QStringList jumps;
  const auto call = [&](int hour, int minute) {
    if (detector.IsSummerTimeJump(QDateTime(day, QTime(hour, minute)))) jumps << QTime(hour, minute).toString("hh:mm");
  };
  for (int m = 50; m < 60; ++m) call(1, m);
  for (int m = 0; m <= 10; ++m) call(3, m);
  return jumps;
}

TEST(SummerTime, DetectsTheJumpOnceOnTheLastMarchSundayOnly) {
  EXPECT_EQ(JumpsOnDay(QDate(2024, 3, 31)), QStringList{"03:00"});
  EXPECT_TRUE(JumpsOnDay(QDate(2024, 3, 24)).isEmpty());  // a Sunday, but not after the 24th
  EXPECT_TRUE(JumpsOnDay(QDate(2024, 3, 30)).isEmpty());  // Saturday
  TSummerTimeDetector first;
  EXPECT_FALSE(first.IsSummerTimeJump(QDateTime(QDate(2024, 3, 31), QTime(3, 0))));  // no previous call
}

// A clock kept in local time without a zone (here UTC) is put forward by hand: its instants jump
// with it, and the last test times must follow. Where the zone makes the change, the instants go
// on as ever and nothing is moved.
TEST(SummerTime, ShiftIsWhatTheJumpAddedToTheInstants) {
  struct Case {
    const char* zone;
    qint64 elapsed;  // seconds between the two calls
    qint64 shift;
  };
  for (const Case c : {Case{"UTC", 61 * 60, 3600}, Case{"Europe/London", 60, 0}}) {
    const test::ScopedTimeZone zone(c.zone);
    TSummerTimeDetector detector;
    const QDateTime before = LocalDateTime(QDate(2026, 3, 29), QTime(0, 59));
    const QDateTime after = before.addSecs(c.elapsed);
    EXPECT_FALSE(detector.IsSummerTimeJump(before)) << c.zone;
    EXPECT_TRUE(detector.IsSummerTimeJump(after)) << c.zone;
    EXPECT_EQ(after.toString("hh:mm"), "02:00") << c.zone;
    EXPECT_EQ(detector.ClockShiftSeconds(), c.shift) << c.zone;
  }
}

TEST_F(RegistryTest, SummerTimeCorrectionWithoutAShiftMovesNothing) {
  const test::ScopedTimeZone zone("Europe/London");
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  const QDateTime now = LocalDateTime(QDate(2026, 3, 29), QTime(2, 0));
  units_[2].inUse = 1;
  units_[2].lastTestTime = now.addSecs(-180);  // 00:57, before the jump
  AllUnits_IncLastTestTime1H(units_, *db, log_, now, 0);
  EXPECT_EQ(units_[2].lastTestTime.toString("hh:mm"), "00:57");
  EXPECT_EQ(StoredRecord(2).mid(dbfield::kLastTestTime, 4), QByteArray(4, '\0'));  // not written
  EXPECT_TRUE(important.filter("due SummerTime").isEmpty());
}

TEST_F(RegistryTest, SummerTimeCorrectionMovesOnlyUnitsThatReportedBeforeTheJump) {
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  const QDateTime now(QDate(2024, 3, 31), QTime(3, 1));
  const auto addUnit = [&](int unit, const QDateTime& last, quint8 trouble) {
    units_[unit].inUse = 1;
    units_[unit].lastTestTime = last;
    units_[unit].troubleBits = trouble;
  };
  addUnit(1, now.addSecs(-30), 0);         // reported after the jump
  addUnit(2, now.addSecs(-600), 0);        // ten minutes before
  addUnit(3, now.addSecs(-600), 7);        // all three troubles raised: left alone
  addUnit(4, now.addSecs(-600), 3);
  AllUnits_IncLastTestTime1H(units_, *db, log_, now, 3600);

  EXPECT_EQ(units_[1].lastTestTime, now.addSecs(-30));
  EXPECT_EQ(units_[2].lastTestTime, QDateTime(QDate(2024, 3, 31), QTime(3, 51)));
  EXPECT_EQ(units_[3].lastTestTime, now.addSecs(-600));
  EXPECT_EQ(units_[4].lastTestTime, units_[2].lastTestTime);
  EXPECT_EQ(StoredRecord(2).mid(dbfield::kLastTestTime, 4), DbTimeBytes(units_[2].lastTestTime));
  EXPECT_EQ(StoredRecord(1).mid(dbfield::kLastTestTime, 4), QByteArray(4, '\0'));  // not written
  EXPECT_TRUE(important.contains(QStringLiteral(
      "[Unit 0002] - Change LastTestTime [2024.03.31 02:51:00] -> [2024.03.31 03:51:00] due SummerTime")));
}

TEST(FirmwareWatch, ListsUnitsOfTheWatchedVersionsInAllDevicesOrder) {
  TUnitTable units;
  TAllDevices all;
  const auto add = [&](int unit, const char* raw, const char* text, const char* account) {
    units[unit].inUse = 1;
    units[unit].firmwareRaw = QByteArray(raw, 3);
    units[unit].firmwareText = QString::fromLatin1(text);
    units[unit].account = QString::fromLatin1(account);
    all.Add(unit);
  };
  add(0x0030, "\x01\x05\x0C", "1.5.12", "1234");
  add(0x0010, "\x01\x05\x0D", "1.5.13", "5555");
  add(0x0020, "\x01\x04\x02", "1.4.2", "ABCD");
  EXPECT_EQ(FirmwareWatchLines(units, all),
            (QStringList{"1. [Unit 0020][Account ABCD] - [fw: 1.4.2]", "2. [Unit 0030][Account 1234] - [fw: 1.5.12]"}));
  EXPECT_FALSE(IsBadFirmware(QByteArray("\x01\x05", 2)));
}

}  // namespace
}  // namespace portiva::test
