// The start-up import of DEVICES.csv: the format check, the skipped lines with their messages,
// and a created unit in memory, in the database file and in the devices table hooks.
#include "receiver/registry/moxar_devices.h"
#include "common/ip_text.h"
#include "tests/receiver/registry/registry_fixture.h"

namespace portiva::test {
namespace {

// A 16-field line: account (DEV_ACCOUNT_ID), phone (DEV_CHANNEL_VALUE), DEV_TIMEOUT, thresholds, dates.
QString Line(const QString& account, const QString& phone, const QString& timeout = "2",
             const QString& updated = "2024-03-04 05:06:07") {
  // Fields in order: 3 account, 5 phone, 10 timeout, 11–13 thresholds ("30", "0", "x"), 15 last
  // test time and 16 first message time. Dates take the form yyyy-MM-dd hh:mm:ss.
  return QStringLiteral("\"1\",\"77\",\"%1\",\"SMS\",\"%2\",\"\",\"\",\"0\",\"\",\"%3\",\"30\",\"0\",\"x\",\"1\",\"%4\","
                        "\"2020-01-02 03:04:05\"")
      .arg(account, phone, timeout, updated);
}

class MoxarDevicesTest : public RegistryTest {
 protected:
  // Each test gets its own connected database. Clearing display drops the connect lines, so the
  // expectations see only the import's lines.
  void SetUp() override {
    database_ = NewDatabase();
    ASSERT_TRUE(database_->ConnDB());
    display.clear();
  }

  // Joins the lines with CRLF, adds a trailing CRLF, and imports at the fixed clock time. The
  // result is true only when a unit was created.
  bool Load(const QStringList& lines) {
    WriteFile(QStringLiteral("DEVICES.csv"), (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return LoadMoxarDevices(dataDir_, *database_, units_, allDevices_, settings_, log_, hooks_, clock_.now());
  }

  std::unique_ptr<TUnitDatabase> database_;
};

TEST_F(MoxarDevicesTest, MissingFileDoesNothingAndUnknownFormatStops) {
  // Without DEVICES.csv the import returns false and logs nothing.
  EXPECT_FALSE(LoadMoxarDevices(dataDir_, *database_, units_, allDevices_, settings_, log_, hooks_, clock_.now()));
  EXPECT_TRUE(display.isEmpty());
  // Any header other than kMoxarHeader stops the import before a data line is read, so no unit is
  // created.
  EXPECT_FALSE(Load({QStringLiteral("DEV_ID,DEV_DEVICE_ID"), Line("1234", "37060000001")}));
  EXPECT_EQ(display, (QStringList{"Found DEVICES.csv - trying to load...", "Can not load DEVICES.csv - unknown format!"}));
  EXPECT_FALSE(units_.InUse(1234));
}

TEST_F(MoxarDevicesTest, SkippedLinesAreLoggedWithTheirLineNumbers) {
  // Marks unit 0x0042 as in use so that account "66" (decimal 66 is 0x42) collides with it.
  units_[0x0042].inUse = 1;
  EXPECT_FALSE(Load({QString::fromLatin1(kMoxarHeader), Line("12000", "37060000001"), Line("5", "10.1.2.3"),
                     Line("66", "+37060000002"), QStringLiteral("\"too\",\"few\"")}));
  EXPECT_EQ(display, (QStringList{"Found DEVICES.csv - trying to load...", "Loading Moxar database...",
                                  "Record corrupted. Line: 2 ", "Skipping Unit with TCP/IP connection. Line: 3 ",
                                  "Unit with UnitID/Account 0042 already exists - skipping. [Phone +37060000002]. Line: 4 ",
                                  "Record corrupted. Line: 5 ", "Finished loading Moxar database."}));
  // Nothing was created, so no hook is called.
  EXPECT_TRUE(hooks_.calls.isEmpty());
}

TEST_F(MoxarDevicesTest, CreatesTheSmsUnitInMemoryFileAndTable) {
  settings_.UnitCommTrouble[0x04D2] = {15, 60, 240};
  // The account is trimmed and read in decimal: 1234 is unit 0x04D2.
  ASSERT_TRUE(Load({QString::fromLatin1(kMoxarHeader), Line(" 1234 ", "37060000001234567")}));
  const TUnitStruct& u = units_[0x04D2];
  EXPECT_EQ(u.inUse, 1);
  EXPECT_EQ(u.channel, kChannelSms);
  // "+" is put before the 17 digits and the result is cut to 15 characters: "+" plus the first 14
  // digits.
  EXPECT_EQ(u.address, QStringLiteral("+37060000001234"));  // cut to 15 characters after the "+"
  EXPECT_EQ(u.port, 80);
  EXPECT_EQ(u.account, QStringLiteral("04D2"));
  EXPECT_EQ(u.troubleBits, 0b011);
  EXPECT_EQ(u.gsmLevel, '0');
  EXPECT_EQ(u.lastTestTime, QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7)));
  EXPECT_EQ(u.firstMessageTime, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
  // The unit had 15/60/240. The file gives 30 for level 1, while "0" and "x" keep 60 and 240.
  EXPECT_EQ(Thresholds(0x04D2), (std::array<qint32, 3>{30, 60, 240})) << "0 and unreadable keep the unit's own";
  EXPECT_TRUE(allDevices_.Contains(0x04D2));
  // Hooks run in this order: add row, update count, rebuild search. Units are named in decimal.
  EXPECT_EQ(hooks_.calls, (QStringList{"row:1234", "count", "search:1234"}));

  TUnitStruct stored;
  DecodeDbRecord(StoredRecord(0x04D2), stored);
  EXPECT_EQ(stored.channel, kChannelSms);
  EXPECT_EQ(stored.troubleBits, 0b011);
  EXPECT_EQ(stored.address, QStringLiteral("121.0.0.1"));
  EXPECT_EQ(stored.port, 80);
  EXPECT_EQ(stored.account, QStringLiteral("04D2"));
  EXPECT_EQ(stored.lastTestTime, u.lastTestTime);
  EXPECT_EQ(stored.gsmLevel, '0');

  // The next start finds the unit and skips it.
  display.clear();
  // The account is now in use, so the same line is skipped and the import reports that nothing was
  // created.
  EXPECT_FALSE(Load({QString::fromLatin1(kMoxarHeader), Line("1234", "37060000001")}));
  EXPECT_TRUE(display.contains("Unit with UnitID/Account 04D2 already exists - skipping. [Phone +37060000001]. Line: 2 "));
}

TEST_F(MoxarDevicesTest, UnreadableDateIsReportedAndTheLineKeepsWhatWasRead) {
  ASSERT_TRUE(Load({QString::fromLatin1(kMoxarHeader), Line("20", "37060000001", "3", "yesterday")}));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("ERR in LoadMoxarDevices")));
  EXPECT_TRUE(errors[0].endsWith(QStringLiteral("Line: 2")));
  // The read stops at the unreadable date, so later fields keep their zero values.
  EXPECT_EQ(units_[20].troubleBits, 0) << "fields after the date are not read";
  // The unreadable last test time falls back to the clock's time passed to the import.
  EXPECT_EQ(units_[20].lastTestTime, clock_.now());
}

}  // namespace
}  // namespace portiva::test
