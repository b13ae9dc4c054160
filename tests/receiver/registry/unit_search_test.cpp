/*
 * Checks unit-table searches and reservation, the unit text helpers and the sorted device list.
 * Each fixture test first shapes one shared table: `Use` marks a unit in use with an optional IMEI
 * and account, and reserved flags are set directly. It then calls the free search functions on
 * that table.
 */
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_search.h"
#include "receiver/registry/unit_text.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

class UnitSearchTest : public ::testing::Test {
 protected:
  // Sets only inUse, IMEI and account; the reserved flag is left as it was, so tests set it
  // themselves where they need it.
  void Use(int unit, const QString& imei = {}, const QString& account = {}) {
    units[unit].inUse = 1;
    units[unit].imei = imei;
    units[unit].account = account;
  }
  TUnitTable units;
};

TEST_F(UnitSearchTest, ReserveTakesTheLowestFreeIdAndImeiSearchFallsBackToTheHighest) {
  // Units 1 to 5 are in use, so the lowest free id is 6, returned as four hex digits "0006".
  for (int unit = 1; unit <= 5; ++unit) Use(unit);
  EXPECT_EQ(ReserveFreeUnit(units, QStringLiteral("356938035643809"), QStringLiteral("00A5")),
            QStringLiteral("0006"));
  // A reservation stores the IMEI and account but does not mark the unit in use.
  EXPECT_EQ(units[6].reserved, 1);
  EXPECT_EQ(units[6].inUse, 0);
  EXPECT_EQ(units[6].imei, QStringLiteral("356938035643809"));
  EXPECT_EQ(units[6].account, QStringLiteral("00A5"));
  // The reserved unit is found by its IMEI and account and is not handed out again.
  EXPECT_EQ(FindUnitByImei(units, QStringLiteral("356938035643809")), 6);
  // Unit 6 is now reserved and counts as taken, so 7 is next; empty IMEI and account are accepted.
  EXPECT_EQ(ReserveFreeUnit(units, {}, {}), QStringLiteral("0007"));
  // No unit holds this IMEI, so the search answers the highest free id; once 0xFFFF is reserved,
  // it answers 0xFFFE.
  EXPECT_EQ(FindUnitByImei(units, QStringLiteral("111111111111111")), 0xFFFF);
  units[0xFFFF].reserved = 1;
  EXPECT_EQ(FindUnitByImei(units, QStringLiteral("111111111111111")), 0xFFFE);
}

TEST_F(UnitSearchTest, FullTableHasNothingToHandOut) {
  // Every id from 1 up is in use, so reservation yields "FFFF" and the IMEI search has nothing to
  // offer (-1).
  for (int unit = 1; unit <= kMaxUnitId; ++unit) units[unit].inUse = 1;
  EXPECT_EQ(ReserveFreeUnit(units, {}, {}), QStringLiteral("FFFF"));
  EXPECT_EQ(FindUnitByImei(units, QStringLiteral("111111111111111")), -1);
}

TEST_F(UnitSearchTest, ImeiSearchTakesTheFirstHolderFromOneAndIgnoresUnitZero) {
  const QString imei = QStringLiteral("356938035643809");
  Use(0, imei);
  Use(9, imei);
  units[3].reserved = 1;
  units[3].imei = imei;
  // Unit 0 is skipped, and reserved unit 3 comes before unit 9, which is in use, so reserved
  // holders count too.
  EXPECT_EQ(FindUnitByImei(units, imei), 3);
  // Fourteen or sixteen digits, a letter or an empty string all give -1.
  for (const char* bad : {"35693803564380", "3569380356438090", "35693803564380A", ""})
    EXPECT_EQ(FindUnitByImei(units, QString::fromLatin1(bad)), -1) << bad;
}

TEST_F(UnitSearchTest, AccountSearch) {
  Use(7, {}, QStringLiteral("00000A5F"));
  Use(0x00B1, {}, QStringLiteral("9999"));
  units[0x00C1].reserved = 1;
  struct Case {
    const char* account;
    bool found;
    int unit;
  };
  // A four-character hex account names a unit id, which is returned even when it is not found;
  // anything else gives -1.
  const Case cases[] = {
      {"00A5", true, 0x00A5},       // free unit named by the account
      {"00000A5F", true, 7},        // held by a unit in use
      {"00000A5E", false, -1},      // 8 characters name no unit
      {"9999", true, 0x00B1},       // held, although 0x9999 is free
      {"00B1", false, 0x00B1},      // named unit is in use with another account
      {"00C1", false, 0x00C1},      // named unit is reserved
      {"0000", false, 0},           // unit 0000 is never handed out
      {"XYZ1", false, -1},
      {"12345", false, -1},
  };
  for (const Case& c : cases) {
    const TUnitSearchResult r = FindUnitByAccount(units, QString::fromLatin1(c.account));
    EXPECT_EQ(r.found, c.found) << c.account;
    EXPECT_EQ(r.unit, c.unit) << c.account;
  }
}

TEST_F(UnitSearchTest, AccountExistsCountsUnitsInUseOnlyFromZero) {
  Use(0, {}, QStringLiteral("1111"));
  units[5].reserved = 1;
  units[5].account = QStringLiteral("2222");
  // Unit 0 in use counts, while the reserved unit 5 with account "2222" does not.
  EXPECT_TRUE(AccountExists(units, QStringLiteral("1111")));
  EXPECT_FALSE(AccountExists(units, QStringLiteral("2222")));
}

TEST(UnitTextTest, ChannelGsmAndFirmwareTexts) {
  const std::pair<int, const char*> channels[] = {
      {0, "Unkn"}, {1, "TCP"}, {2, "UDP"}, {3, "SMS"}, {4, "Unkn"}, {-1, "Unkn"}};
  for (const auto& [channel, name] : channels) EXPECT_EQ(ChannelName(channel), QLatin1String(name));
  EXPECT_EQ(GsmLevelChar(0), '0');
  EXPECT_EQ(GsmLevelChar(4), '4');
  // A level above 4 prints as '0'.
  EXPECT_EQ(GsmLevelChar(5), '0');
  EXPECT_EQ(FirmwareText(QByteArray("\x00\x00\x00", 3)), QStringLiteral("0.0.0"));
  // The three bytes print as decimal parts; any other length gives an empty string.
  EXPECT_EQ(FirmwareText(QByteArray("\x03\x0A\xFF", 3)), QStringLiteral("3.10.255"));
  EXPECT_EQ(FirmwareText(QByteArray("\x03\x0A", 2)), QString());
  EXPECT_EQ(FirmwareText(QByteArray("\x03\x0A\x01\x01", 4)), QString());
}

TEST(AllDevicesTest, SortedWithoutDuplicatesInFiveDigitText) {
  TAllDevices list;
  // 0x00AB is 171 and 0x0010 is 16; the second 5 is dropped, and texts are five-digit decimal in
  // ascending order.
  for (int unit : {0x00AB, 5, 0xFFFF, 5, 0x0010}) list.Add(unit);
  EXPECT_EQ(list.Texts(), (QStringList{"00005", "00016", "00171", "65535"}));
  list.Remove(0x0010);
  // Removing an absent id leaves the list unchanged.
  list.Remove(0x0011);
  EXPECT_EQ(list.Texts(), (QStringList{"00005", "00171", "65535"}));
  EXPECT_FALSE(list.Contains(0x0010));
}

}  // namespace
}  // namespace portiva
