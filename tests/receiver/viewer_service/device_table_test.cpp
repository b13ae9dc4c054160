// The device table (CmdId 110) byte by byte: header, every field of a record, the order of the
// list, short texts cut to their fields, the empty table.
#include "receiver/viewer_service/device_table.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

#include "common/byte_text.h"
#include "receiver/config/settings.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {
namespace {

// Build hands the three tables to BuildDeviceTable, so each test fills units_, all_ and
// thresholds_ first.
class DeviceTableTest : public ::testing::Test {
 protected:
  QByteArray Build() { return BuildDeviceTable(units_, all_, thresholds_); }

  TUnitTable units_;
  TAllDevices all_;
  TUnitCommTroubleTable thresholds_;
};

// The header is ten bytes: a 32-bit little-endian total length (0x0A here, the header alone), a
// byte 01, a 16-bit record count at byte 5 (zero here), then three zero bytes.
TEST_F(DeviceTableTest, NoUnitsGiveTheTenByteHeaderWithNoRecords) {
  EXPECT_EQ(Hex(Build()), QStringLiteral("0A000000010000000000"));
}

TEST_F(DeviceTableTest, EveryFieldOfARecordIsAtItsOffset) {
  TUnitStruct& u = units_[0x1A2B];
  u.inUse = 1;
  u.troubleBits = 0b101;
  u.channel = kChannelUdp;
  u.address = QStringLiteral("192.168.100.200");
  u.port = 33665;
  u.lastTestTime = QDateTime(QDate(2000, 1, 1), QTime(6, 0));  // day 36526 and a quarter
  u.imei = QStringLiteral("356938035643809");
  u.firmwareRaw = QByteArray("\x01\x05\x0C", 3);
  u.account = QStringLiteral("12AB34CD");
  u.gsmLevel = '3';
  u.commandBuffer = QStringList{QStringLiteral("a=x"), QStringLiteral("b=y")};
  u.deviceType = 7;
  u.deviceName = QStringLiteral("0123456789012345678901234567890123456789");  // 40 characters
  u.iccid1 = QStringLiteral("89370012345678901234");
  u.activeSim = 2;
  u.configLockStatus = kLockLocked;
  thresholds_[0x1A2B] = {15, 60, 1440};
  all_.Add(0x1A2B);

  const QByteArray t = Build();
  // Every record takes 163 bytes after the ten-byte header.
  ASSERT_EQ(t.size(), 10 + 163);
  // The total length is 0xAD, which is 173 = 10 + 163, and the count at byte 5 is 1.
  EXPECT_EQ(Hex(t.first(10)), QStringLiteral("AD000000010100000000"));
  const QByteArray r = t.sliced(10);
  struct Field {
    int offset;
    QByteArray bytes;
  };
  // 6:00 is a quarter of a day, so the time goes out as the double 36526.25, little-endian at
  // offset 27.
  double lastTest = 36526.25;
  char lastTestLE[8];
  qToLittleEndian(lastTest, lastTestLE);
  // Offsets are counted within the record. A text field is a length byte followed by fixed room.
  // The address takes 16 bytes from offset 7, and the name takes 31 from offset 88, so its 40
  // characters are cut to 30. Port 33665 is 0x8381 little-endian. The thresholds 15, 60 and 1440
  // are three 32-bit values at offset 73 (0x0F, 0x3C, 0x5A0). The command buffer goes in as its
  // count, 2, at offset 85.
  const Field fields[] = {
      {0, QByteArray::fromHex("01")},
      {1, QByteArray::fromHex("2B1A0000")},
      {5, QByteArray::fromHex("0502")},
      {7, QByteArray("\x0F" "192.168.100.200")},
      {23, QByteArray::fromHex("81830000")},
      {27, QByteArray(lastTestLE, 8)},
      {35, QByteArray(8, '\0')},  // never: 0
      {43, QByteArray("\x0F" "356938035643809")},
      {59, QByteArray::fromHex("0301050C")},
      {63, QByteArray("\x08" "12AB34CD")},
      {72, QByteArray("3")},
      {73, QByteArray::fromHex("0F0000003C000000A0050000")},
      {85, QByteArray::fromHex("0200")},
      {87, QByteArray::fromHex("07")},
      {88, QByteArray("\x1E" "012345678901234567890123456789")},  // the first 30
      {119, QByteArray("\x14" "89370012345678901234")},
      {140, QByteArray(21, '\0')},
      {161, QByteArray::fromHex("0202")},
  };
  // Comparing in hex shows the bytes that differ, and the streamed offset names the field on
  // failure.
  for (const Field& f : fields) EXPECT_EQ(Hex(r.sliced(f.offset, f.bytes.size())), Hex(f.bytes)) << f.offset;
}

TEST_F(DeviceTableTest, RecordsFollowTheListOrderAndShortTextsKeepZerosAfterThem) {
  // Units are added out of order, yet the records come out as 0x0001, 0x0020, 0x0300.
  for (int unit : {0x0300, 0x0001, 0x0020}) {
    units_[unit].address = QStringLiteral("1.2.3.4");
    all_.Add(unit);
  }
  const QByteArray t = Build();
  ASSERT_EQ(t.size(), 10 + 3 * 163);
  // The total length 499 is 10 + 3 × 163.
  EXPECT_EQ(qFromLittleEndian<quint32>(t.constData()), 499u);
  EXPECT_EQ(qFromLittleEndian<quint16>(t.constData() + 5), 3);
  std::vector<quint32> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(qFromLittleEndian<quint32>(t.constData() + 10 + 163 * i + 1));
  EXPECT_EQ(ids, (std::vector<quint32>{0x0001, 0x0020, 0x0300}));
  // In the first record's address field, the length byte 7 and the seven characters are followed
  // by eight zero bytes that fill the rest of its 16.
  EXPECT_EQ(t.sliced(10 + 7, 16), QByteArray("\x07" "1.2.3.4") + QByteArray(8, '\0'));
}

}  // namespace
}  // namespace portiva
