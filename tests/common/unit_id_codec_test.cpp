/*
 * Tests the unit ID codec. An ID from 0 to FFFF is written as four bytes, one hex digit (0..F) per
 * byte, least significant first, and out-of-range IDs are clamped. Reading accepts exactly four
 * digit bytes and gives -1 otherwise. The text form is four upper-case hex digits.
 */
#include "common/unit_id_codec.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(UnitIdCodec, WritesOneDigitPerByteLeastSignificantFirst) {
  EXPECT_EQ(UnitIdToBytes(0x1234), QByteArray::fromHex("04030201"));
  EXPECT_EQ(UnitIdToBytes(0xABCD), QByteArray::fromHex("0D0C0B0A"));
}

TEST(UnitIdCodec, RoundTripsEveryUnitId) {
  // All 65 536 IDs must pass the byte check and read back unchanged.
  for (int unit = 0; unit <= 0xFFFF; ++unit) {
    const QByteArray bytes = UnitIdToBytes(unit);
    ASSERT_TRUE(IsUnitIdBytes(bytes)) << unit;
    ASSERT_EQ(UnitIdFromBytes(bytes), unit);
  }
}

TEST(UnitIdCodec, ClampsIdsOutsideTheRangeWhenWriting) {
  EXPECT_EQ(UnitIdToBytes(-5), QByteArray::fromHex("00000000"));
  // 0x10000 clamps to FFFF, so every digit is F.
  EXPECT_EQ(UnitIdToBytes(0x10000), QByteArray::fromHex("0F0F0F0F"));
}

TEST(UnitIdCodec, TextIsFourUpperCaseHexDigitsAndLongerOutsideTheRange) {
  const struct {
    int unit;
    const char* text;
  } cases[] = {{0, "0000"}, {0x00AB, "00AB"}, {0x1F0E, "1F0E"}, {0xFFFF, "FFFF"}, {0x10000, "10000"}, {-1, "-001"}};
  for (const auto& c : cases) EXPECT_EQ(UnitIdText(c.unit), QString::fromLatin1(c.text)) << c.unit;
}

TEST(UnitIdCodec, RejectsBytesThatAreNotFourDigits) {
  const QByteArray cases[] = {
      QByteArray::fromHex("00100000"),  // 0x10 is no digit
      QByteArray::fromHex("000000FF"),
      QByteArray::fromHex("000000"),    // too short
      QByteArray::fromHex("0000000000"),
      QByteArray(),
  };
  for (const QByteArray& bytes : cases) {
    EXPECT_FALSE(IsUnitIdBytes(bytes)) << bytes.toHex().toStdString();
    EXPECT_EQ(UnitIdFromBytes(bytes), -1) << bytes.toHex().toStdString();
  }
}

}  // namespace
}  // namespace portiva
