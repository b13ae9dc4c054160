// The device table copy a link client keeps: device lists applied or refused, records read back
// into rows, and the case-sensitive filter over the shared table model.
#include "common/device_table_copy.h"

#include "common/clock.h"
#include "common/widgets/device_table_model.h"
#include "tests/support/time_zone.h"
#include "tests/support/device_list_fixture.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

using test::DeviceList;
using test::TestUnit;
using Result = TDeviceTableCopy::ApplyResult;

TEST(DeviceTableCopyTest, ValidListReplacesTheTableAndReadsEveryField) {
  TDeviceTableCopy table;
  ASSERT_EQ(table.ApplyDeviceList(DeviceList({{.unit = 0x0003}})), Result::Replaced);
  TestUnit sms{.unit = 0x00A1, .channel = 3, .address = "+37060000000", .account = "ab12cd34", .lockStatus = 2};
  ASSERT_EQ(table.ApplyDeviceList(DeviceList({{.unit = 0x0100, .commands = 7}, sms})), Result::Replaced);

  EXPECT_EQ(table.PresentUnits(), (std::vector<int>{0x00A1, 0x0100}));  // sorted; unit 3 is gone
  EXPECT_FALSE(table.IsPresent(0x0003));
  const TDeviceRow row = table.Row(0x0100);
  EXPECT_EQ(row.address, QStringLiteral("10.0.0.7"));
  EXPECT_EQ(row.port, 5000);
  EXPECT_EQ(row.imei, QStringLiteral("356938035643809"));
  EXPECT_EQ(row.firmwareText, QStringLiteral("1.5.12"));
  EXPECT_EQ(row.commandCount, 7);
  EXPECT_EQ(row.firstMessageTime, QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
  EXPECT_FALSE(row.lastTestTime.isValid());
  EXPECT_EQ(table.Row(0x00A1).account, QStringLiteral("ab12cd34"));  // as received
  EXPECT_EQ(table.Row(0x00A1).lockStatus, 2);
  // An SMS unit's address goes into the search text without a port.
  EXPECT_TRUE(table.SearchText(0x00A1).startsWith(QStringLiteral("00A1 356938035643809 sms +37060000000 ")));
  EXPECT_TRUE(table.SearchText(0x00A1).endsWith(QStringLiteral(" Locked")));
  EXPECT_TRUE(table.SearchText(0x0100).contains(QStringLiteral("10.0.0.7:5000")));
}

// The day number counts the receiver's wall clock: on the days the clock changes, a time reads back
// as the clock showed it, and one in the skipped hour as the instant it names.
TEST(DeviceTableCopyTest, DayNumbersOnTheDaysOfClockChangesReadBackAsTheClockShowedThem) {
  struct Case {
    QDate day;
    QTime sent;
    QTime shown;
  };
  for (const test::ZoneChanges& z : test::kZoneChanges) {
    const test::ScopedTimeZone zone(z.zone);
    const Case cases[] = {
        {z.springDay, QTime(12, 0), QTime(12, 0)},
        {z.springDay, z.gapStart.addSecs(30 * 60), z.gapStart.addSecs(90 * 60)},
        {z.autumnDay, QTime(23, 59, 59), QTime(23, 59, 59)},
    };
    for (const Case& c : cases) {
      QByteArray record = test::Record({});
      const double days = double(QDate(1899, 12, 30).daysTo(c.day)) + c.sent.msecsSinceStartOfDay() / 86'400'000.0;
      qToLittleEndian<double>(days, record.data() + device_record::kLastTestTime);
      const QDateTime t = DeviceRowFromRecord(record).lastTestTime;
      EXPECT_EQ(t.date(), c.day) << z.zone;
      EXPECT_EQ(t.time(), c.shown) << z.zone << " " << c.sent.toString().toStdString();
    }
  }
}

// The copy keeps the rows of records that did not change; what it holds must still be what the later
// table alone makes: a changed record, a new and a vanished unit, and one deleted from the console.
TEST(DeviceTableCopyTest, ATableAfterATableLeavesWhatTheLaterTableAloneWouldMake) {
  const std::vector<TestUnit> before{{.unit = 1, .account = "AAAA"}, {.unit = 2, .account = "BBBB"}, {.unit = 3}, {.unit = 5}};
  const std::vector<TestUnit> after{{.unit = 2, .account = "CCCC"}, {.unit = 1, .account = "AAAA"}, {.unit = 4}, {.unit = 3}};
  TDeviceTableCopy table;
  ASSERT_EQ(table.ApplyDeviceList(DeviceList(before)), Result::Replaced);
  table.Remove(3);
  ASSERT_EQ(table.ApplyDeviceList(DeviceList(after)), Result::Replaced);
  TDeviceTableCopy fresh;
  ASSERT_EQ(fresh.ApplyDeviceList(DeviceList(after)), Result::Replaced);

  EXPECT_EQ(table.PresentUnits(), (std::vector<int>{1, 2, 3, 4}));
  for (int unit = 1; unit <= 5; ++unit) {
    EXPECT_EQ(table.IsPresent(unit), fresh.IsPresent(unit)) << unit;
    EXPECT_EQ(table.SearchText(unit), fresh.SearchText(unit)) << unit;
    EXPECT_EQ(table.Row(unit).account, fresh.Row(unit).account) << unit;
  }
  EXPECT_TRUE(table.SearchText(2).contains(QStringLiteral(" CCCC "))) << table.SearchText(2).toStdString();
}

TEST(DeviceTableCopyTest, EmptyListEmptiesAFilledTable) {
  TDeviceTableCopy table;
  ASSERT_EQ(table.ApplyDeviceList(DeviceList({{.unit = 1}, {.unit = 2}})), Result::Replaced);
  EXPECT_EQ(table.ApplyDeviceList(DeviceList({})), Result::Emptied);
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_FALSE(table.IsPresent(1));
}

TEST(DeviceTableCopyTest, ListsWhoseLengthsDisagreeChangeNothing) {
  struct Case {
    const char* what;
    QByteArray data;
  };
  const std::vector<TestUnit> one{{.unit = 9}};
  const Case cases[] = {
      {"nine bytes", DeviceList(one).left(9)},
      {"length field one too many", DeviceList(one, 1, 0, +1)},
      {"length field one too few", DeviceList(one, 1, 0, -1)},
      {"format 2", DeviceList(one, 2)},
      {"count says two records", DeviceList(one, 1, +1)},
      {"record cut short", [&] {
         QByteArray d = DeviceList(one).chopped(1);
         qToLittleEndian<quint32>(quint32(d.size()), d.data());
         return d;
       }()},
  };
  for (const Case& c : cases) {
    TDeviceTableCopy table;
    ASSERT_EQ(table.ApplyDeviceList(DeviceList({{.unit = 1}})), Result::Replaced);
    EXPECT_EQ(table.ApplyDeviceList(c.data), Result::Ignored) << c.what;
    EXPECT_EQ(table.PresentUnits(), std::vector<int>{1}) << c.what;
  }
}

TEST(DeviceTableCopyTest, RecordsBeyondUnitFFFFAreSkippedAndDeleteMarksNotPresent) {
  TDeviceTableCopy table;
  ASSERT_EQ(table.ApplyDeviceList(DeviceList({{.unit = 0x10000}, {.unit = 0xFFFF}})), Result::Replaced);
  EXPECT_EQ(table.PresentUnits(), std::vector<int>{0xFFFF});
  table.Remove(0xFFFF);
  EXPECT_FALSE(table.IsPresent(0xFFFF));
  EXPECT_TRUE(table.IsEmpty());
}

TEST(DeviceTableCopyTest, FilterRespectsLetterCase) {
  TDeviceTableCopy table;
  ASSERT_EQ(table.ApplyDeviceList(DeviceList({{.unit = 1, .account = "ABCD"}, {.unit = 2, .account = "1234"}})),
            Result::Replaced);
  TManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  TDeviceTableModel model(table, clock, TDeviceTableOptions::Viewer());
  model.ApplyFilter(QStringLiteral("ABCD"));
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.UnitAt(0), 1);
  model.ApplyFilter(QStringLiteral("TCP"));  // the channel is searched as "tcp"
  EXPECT_EQ(model.rowCount(), 0);
  model.ApplyFilter(QStringLiteral("tcp"));
  EXPECT_EQ(model.rowCount(), 2);
  // The viewer shows the account as received.
  model.ApplyFilter(QString());
  ASSERT_TRUE(table.ApplyDeviceList(DeviceList({{.unit = 1, .account = "ab12"}})) == Result::Replaced);
  model.ApplyFilter(QString());
  EXPECT_EQ(model.data(model.index(0, kColAccount)).toString(), QStringLiteral("ab12"));
}

}  // namespace
}  // namespace portiva
