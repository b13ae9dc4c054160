// The texts of the devices table: search text, sort keys, copied values, export lines and filter.
#include "common/device_row.h"
#include "common/device_source.h"
#include "tests/common/device_fake_source.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace portiva::test {
namespace {

// Fixed now for the elapsed-time columns: TcpRow's last test at 2024-05-06 07:00:00 is 1d.
// 01:30:15 before it.
const QDateTime kNow(QDate(2024, 5, 7), QTime(8, 30, 15));

// An SMS unit: channel 3, a phone number as address, no firmware bytes and lock status 0,
// otherwise the same as TcpRow.
TDeviceRow SmsRow(int unit) {
  TDeviceRow r = TcpRow(unit);
  r.channel = 3;
  r.address = QStringLiteral("+37060000001");
  r.firmwareRaw.clear();
  r.firmwareText.clear();
  r.lockStatus = 0;
  return r;
}

TEST(DeviceRowTest, SearchTextOfTcpAndSmsUnits) {
  const QString first = DeviceDateTimeText(TcpRow(0).firstMessageTime);
  const QString last = DeviceDateTimeText(TcpRow(0).lastTestTime);
  // The fields are joined with single spaces. The order is: unit as four hex digits, IMEI,
  // channel, address:port, first message time, last test time, firmware, account, GSM level, type,
  // name, both ICCIDs and the lock text.
  EXPECT_EQ(DeviceSearchText(TcpRow(0xA1)),
            QStringLiteral("00A1 356000000000001 tcp 10.0.0.7:4001 %1 %2 1.5.12 12AB 3 7 Home 8937001 8937002 Locked")
                .arg(first, last));
  // SMS: no port; firmware empty unless exactly 3 bytes; no lock text for an unknown status.
  EXPECT_EQ(DeviceSearchText(SmsRow(0xFFFF)),
            QStringLiteral("FFFF 356000000000001 sms +37060000001 %1 %2  12AB 3 7 Home 8937001 8937002 ")
                .arg(first, last));
  // Channel 9 is not a named channel, so it shows as "unkn", and lock status 1 reads "Unlocked".
  TDeviceRow unknown = TcpRow(1);
  unknown.channel = 9;
  unknown.lockStatus = 1;
  EXPECT_TRUE(DeviceSearchText(unknown).contains(QStringLiteral(" unkn 10.0.0.7:4001 ")));
  EXPECT_TRUE(DeviceSearchText(unknown).endsWith(QStringLiteral(" Unlocked")));
}

// The text of the locale's short date and hh:mm:ss, also when the date changes from one call to the next.
TEST(DeviceRowTest, DateTimeTextIsTheLocalesShortDateAndTheTime) {
  const QDateTime times[] = {
      QDateTime(QDate(2024, 5, 7), QTime(8, 30, 15)), QDateTime(QDate(2024, 5, 7), QTime(0, 0, 0)),
      QDateTime(QDate(2024, 5, 7), QTime(23, 59, 59, 999)), QDateTime(QDate(2024, 5, 8), QTime(0, 0, 1)),
      QDateTime(QDate(2024, 5, 7), QTime(12, 5, 9)), QDateTime(QDate(1999, 12, 31), QTime(9, 9, 9)),
  };
  for (const QDateTime& t : times) {
    EXPECT_EQ(DeviceDateTimeText(t),
              QLocale().toString(t.date(), QLocale::ShortFormat) + ' ' + t.time().toString(QStringLiteral("hh:mm:ss")))
        << qPrintable(t.toString(Qt::ISODate));
  }
  // An invalid time gives an empty text.
  EXPECT_EQ(DeviceDateTimeText(QDateTime()), QString());
}

TEST(DeviceRowTest, SortKeysOrderAsTheColumnsMean) {
  TDeviceRow low = TcpRow(1);
  TDeviceRow high = TcpRow(2);
  low.address = QStringLiteral("9.0.0.1");
  high.address = QStringLiteral("10.0.0.1");
  EXPECT_LT(DeviceSortKey(low, kColAddress, kNow), DeviceSortKey(high, kColAddress, kNow));
  EXPECT_EQ(DeviceSortKey(high, kColAddress, kNow), QStringLiteral("0A0000010FA1"));

  low.lastTestTime = kNow.addDays(-1);   // tested later ago: larger "No Test Time"
  high.lastTestTime = kNow.addSecs(-5);
  EXPECT_LT(DeviceSortKey(low, kColLastTest, kNow), DeviceSortKey(high, kColLastTest, kNow));
  // Last Test sorts by the time itself, No Test by the time elapsed until kNow, so the two orders
  // are opposite.
  EXPECT_GT(DeviceSortKey(low, kColNoTest, kNow), DeviceSortKey(high, kColNoTest, kNow));

  low.thresholds[1] = 9;
  high.thresholds[1] = 10;
  // Numeric keys are zero-padded to a fixed width, five digits for thresholds and commands and
  // three for the type. This makes text order match number order.
  EXPECT_EQ(DeviceSortKey(low, kColCommTr2, kNow), QStringLiteral("00009"));
  EXPECT_LT(DeviceSortKey(low, kColCommTr2, kNow), DeviceSortKey(high, kColCommTr2, kNow));
  low.commandCount = 3;
  EXPECT_EQ(DeviceSortKey(low, kColCmd, kNow), QStringLiteral("00003"));
  EXPECT_EQ(DeviceSortKey(low, kColDeviceType, kNow), QStringLiteral("007"));
  // The firmware key is the raw bytes taken as Latin-1 characters.
  EXPECT_EQ(DeviceSortKey(low, kColFirmware, kNow), QString::fromLatin1("\x01\x05\x0C", 3));

  low.lockStatus = 0;
  EXPECT_EQ(DeviceSortKey(low, kColConfigStatus, kNow), QString());
  // With lockedForUnknown, status 0 sorts as "Locked" instead of empty.
  EXPECT_EQ(DeviceSortKey(low, kColConfigStatus, kNow, /*lockedForUnknown=*/true), QStringLiteral("Locked"));
}

TEST(DeviceRowTest, CopiedValuePerColumn) {
  const TDeviceRow r = TcpRow(0x1F);
  const struct {
    int column;
    QString text;
  } cases[] = {
      {kColUnitId, "001F"},
      {kColAccount, "12AB"},
      {kColAddress, "TCP 10.0.0.7:4001"},
      {kColNoTest, "1d. 01:30:15"},
      {kColImei, "356000000000001"},
      {kColFirmware, "1.5.12"},
      {kColGsm, ""},
      {kColCommTr3, "240"},
      {kColCmd, ""},
      {kColDeviceType, "(7) Home"},
      {kColIccid2, "8937002"},
      {kColConfigStatus, ""},
  };
  // For this row, the GSM, command and config status columns copy as empty text, and No Test
  // copies as the duration text.
  for (const auto& c : cases) EXPECT_EQ(DeviceCopyText(r, c.column, kNow), c.text) << c.column;
  EXPECT_EQ(DeviceCopyText(SmsRow(1), kColAddress, kNow), QStringLiteral("SMS +37060000001"));
  TDeviceRow unknown = r;
  unknown.channel = 0;
  // Channel 0 copies as "UNK", unlike the "unkn" of the search text.
  EXPECT_EQ(DeviceCopyText(unknown, kColAddress, kNow), QStringLiteral("UNK 10.0.0.7:4001"));
}

TEST(DeviceRowTest, ExportLinesOfTcpAndSmsUnits) {
  const QString last = DeviceDateTimeText(TcpRow(0).lastTestTime);
  const QString first = DeviceDateTimeText(TcpRow(0).firstMessageTime);
  // The export fields are separated by ";", and the unit, account, IMEI and ICCIDs start with an
  // apostrophe. Here the last test time comes before the first message time, the reverse of the
  // search text.
  EXPECT_EQ(DeviceCsvLine(TcpRow(0x1F), kNow),
            QStringLiteral("'001F;'12AB;TCP 10.0.0.7:4001;%1;1d. 01:30:15;%2;'356000000000001;1.5.12;3;15;60;240;7;"
                           "Home;'8937001;'8937002;2;Locked")
                .arg(last, first));
  EXPECT_EQ(DeviceCsvLine(SmsRow(0x20), kNow),
            QStringLiteral("'0020;'12AB;SMS +37060000001;%1;1d. 01:30:15;%2;'356000000000001;;3;15;60;240;7;"
                           "Home;'8937001;'8937002;2;")
                .arg(last, first));
}

// The export compares with letter case respected: the search text holds the channel in lower case.
TEST(DeviceRowTest, ExportFilterRespectsLetterCase) {
  FakeDeviceSource source;
  source.Put(TcpRow(1));
  source.Put(SmsRow(2));
  // An upper-case " TCP " matches no unit, leaving only the header line. "tcp" matches the one TCP
  // unit, and an empty filter keeps both units.
  EXPECT_EQ(DeviceCsvLines(source, QStringLiteral(" TCP "), kNow), QStringList{DeviceCsvHeader()});
  const QStringList tcp = DeviceCsvLines(source, QStringLiteral("tcp"), kNow);
  ASSERT_EQ(tcp.size(), 2);
  EXPECT_TRUE(tcp[1].startsWith(QStringLiteral("'0001;")));
  EXPECT_EQ(DeviceCsvLines(source, QString(), kNow).size(), 3);
}

}  // namespace
}  // namespace portiva::test
