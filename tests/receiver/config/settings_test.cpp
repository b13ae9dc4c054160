/*
 * Tests the shared settings object and its helpers. GetSettings hands out one TSettings until
 * ResetSettings replaces it, so the tests that change it run under the SettingsTest fixture. The
 * tests also cover moving a comm-trouble threshold level to a new default, and turning enum names
 * into values and back.
 */
#include "receiver/config/settings.h"

#include "tests/receiver/config/settings_fixture.h"

namespace portiva {
namespace {

// The address check shows that GetSettings keeps returning one object. After ResetSettings the
// edit made through first is gone.
TEST_F(SettingsTest, GetSettingsSharesOneInstanceUntilReset) {
  TSettings& first = GetSettings();
  first.ReceiverNumber = 12;
  EXPECT_EQ(&GetSettings(), &first);
  EXPECT_EQ(GetSettings().ReceiverNumber, 12);
  ResetSettings();
  EXPECT_EQ(GetSettings().ReceiverNumber, 0);  // a fresh instance: every number 0
}

// The threshold level is 1-based and picks column level-1 of every unit's row. The second call
// compares each entry in that column with the old default, 15. Entries 0 and 0xFFFF still hold 15,
// so they become 20. Entry 0x0102 holds 30, so it stays. Column 1 is never compared, so 0x0103's
// 15 there is untouched. Column 2 keeps 0.
TEST_F(SettingsTest, ApplyDefaultThresholdMovesOnlyUnitsStillOnTheDefault) {
  TSettings& s = GetSettings();
  s.ApplyDefaultThreshold(1, 15);  // all units were on the old default 0
  s.UnitCommTrouble[0x0102][0] = 30;  // the operator moved this one
  s.UnitCommTrouble[0x0103][1] = 15;  // level 2 happens to hold the level-1 value

  s.ApplyDefaultThreshold(1, 20);

  EXPECT_EQ(s.CommTrouble1, 20);
  EXPECT_EQ(s.UnitCommTrouble[0][0], 20);
  EXPECT_EQ(s.UnitCommTrouble[0xFFFF][0], 20);
  EXPECT_EQ(s.UnitCommTrouble[0x0102][0], 30);
  EXPECT_EQ(s.UnitCommTrouble[0x0103][1], 15);
  EXPECT_EQ(s.UnitCommTrouble[0][2], 0);
  // Levels 0 and 4 are rejected by throwing.
  EXPECT_THROW(s.ApplyDefaultThreshold(0, 5), std::runtime_error);
  EXPECT_THROW(s.ApplyDefaultThreshold(4, 5), std::runtime_error);
}

// Name lookup ignores case but otherwise needs an exact match. An empty name, a different word, a
// hyphen in place of the underscore and a trailing space all give a value that IsValidChoice
// rejects and whose name is an empty QString.
TEST(SettingsEnums, NamesAreReadIgnoringCaseAndUnknownNamesGiveNoChoice) {
  EXPECT_EQ(EnumFromName<TMsCommunicationTypeEnum>("ip"), TMsCommunicationTypeEnum::IP);
  EXPECT_EQ(EnumFromName<TMsCommunicationTypeEnum>("Com"), TMsCommunicationTypeEnum::COM);
  EXPECT_EQ(EnumFromName<TMsProtcolEnum>("SIAIP2013"), TMsProtcolEnum::SiaIp2013);
  EXPECT_EQ(EnumFromName<TMsSiaIpTokenEnum>("sia_dcs"), TMsSiaIpTokenEnum::SIA_DCS);
  for (const char* unknown : {"", "Serial", "SIA-DCS", "IP "}) {
    SCOPED_TRACE(unknown);
    const auto value = EnumFromName<TMsSiaIpTokenEnum>(unknown);
    EXPECT_FALSE(IsValidChoice(value));
    EXPECT_EQ(EnumName(value), QString());
  }
  EXPECT_EQ(EnumName(TMsProtcolEnum::AdemcoCid), QStringLiteral("AdemcoCid"));
  EXPECT_EQ(EnumName(TMsSiaIpTokenEnum::ADM_CID), QStringLiteral("ADM_CID"));
}

}  // namespace
}  // namespace portiva
