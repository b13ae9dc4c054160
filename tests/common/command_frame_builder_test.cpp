/*
 * Checks the byte layout of every frame the command builder makes, compared as upper-case hex
 * without the check byte. Each frame opens with its command code and three zero bytes. The unit ID
 * follows as four bytes, one per hex digit with the lowest digit first, so unit 0x1234 gives 04 03
 * 02 01. The command's own fields come after it.
 */
#include "common/command_frame_builder.h"

#include <gtest/gtest.h>

#include "common/frame_format.h"

namespace portiva {
namespace {

// 0x18 is 24, the year less 2000; the other bytes are month, day, hour, minute and second.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));  // 18 03 05 0E 07 09
// In a frame: 33 35 36 39 33 38 30 33 35 36 34 33 38 30 39.
const QString kImei = QStringLiteral("356938035643809");

struct Layout {
  const char* name;
  QByteArray built;
  const char* expectedHex;  // without the check byte
};

// Unit 1234 throughout: unit ID bytes 04 03 02 01.
TEST(FrameBuilder, EveryCommandHasItsWireLayout) {
  // Arm and disarm carry a 1 or 0 flag, then the partition index, so partition 2 is index 1. The
  // lock key follows its flag lowest byte first, so 0x11223344 is written as 44 33 22 11. The new
  // unit ID 0x0012 uses the same digit form as the header: 02 01 00 00.
  const Layout cases[] = {
      {"get ping", BuildGetPingFrame(0x1234), "2400000004030201"},
      {"get GSM level", BuildGetGsmLevelFrame(0x1234), "2500000004030201"},
      {"clear storage", BuildClearStorageFrame(0x1234), "2600000004030201"},
      {"get security status", BuildGetSecurityStatusFrame(0x1234), "2800000004030201"},
      {"restart device", BuildRestartDeviceFrame(0x1234), "2900000004030201"},
      {"get automatic test", BuildGetAutomaticTestFrame(0x1234), "2C00000004030201"},
      {"start remote config", BuildStartRemoteConfigFrame(0x1234), "2F00000004030201"},
      {"start FOTA", BuildStartFotaFrame(0x1234), "3000000004030201"},
      {"get device info", BuildGetDeviceInfoFrame(0x1234), "3100000004030201"},
      {"get GSM info", BuildGetGsmInfoFrame(0x1234), "3300000004030201"},
      {"get lock status", BuildGetLockStatusFrame(0x1234), "3600000004030201"},
      {"arm partition 2", BuildArmDisarmFrame(0x1234, true, 1), "27000000040302010101"},
      {"disarm all", BuildArmDisarmFrame(0x1234, false, frame::to_unit::kAllPartitions),
       "270000000403020100FF"},
      {"bypass partition 4", BuildBypassFrame(0x1234, 3), "2E0000000403020103"},
      {"set time", BuildSetTimeFrame(0x1234, kNow), "2A00000004030201180305" "0E0709"},
      {"change unit ID to 0012", BuildChangeUnitIdFrame(0x1234, kImei, 0x0012),
       "2B00000004030201" "333536393338303335363433383039" "02010000"},
      {"change account", BuildChangeAccountFrame(0x1234, kImei, QStringLiteral("AB12")),
       "3400000004030201" "333536393338303335363433383039" "41423132"},
      {"custom command", BuildCustomCommandFrame(0x1234, QByteArray::fromHex("00A1")),
       "2D0000000403020100A1"},
      {"lock", BuildConfigLockFrame(0x1234, true, 0x11223344u), "35000000040302010144332211"},
      {"unlock", BuildConfigLockFrame(0x1234, false, 0xA0B0C0D0u), "3500000004030201" "00D0C0B0A0"},
  };
  for (const Layout& c : cases) {
    EXPECT_EQ(c.built.toHex().toUpper(), QByteArray(c.expectedHex)) << c.name;
  }
}

// The IMEI field holds 15 characters, so 17 digits lose the last two and "12" gets 13 zero bytes.
// The account field holds 4, so "12345678" keeps "1234". Unit 0xFFFF gives 0F in each digit byte.
TEST(FrameBuilder, TextFieldsAreCutOrZeroPaddedToTheirSize) {
  EXPECT_EQ(BuildChangeAccountFrame(1, QStringLiteral("35693803564380999"), QStringLiteral("12345678"))
                .toHex().toUpper(),
            "3400000001000000" "333536393338303335363433383039" "31323334");
  EXPECT_EQ(BuildChangeUnitIdFrame(0, QStringLiteral("12"), 0xFFFF).toHex().toUpper(),
            "2B00000000000000" "313200000000000000000000000000" "0F0F0F0F");
}

}  // namespace
}  // namespace portiva
