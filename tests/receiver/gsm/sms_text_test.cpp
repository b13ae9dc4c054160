/*
 * Checks the SMS text helpers. DecodeUcs2Hex turns each group of up to four hex digits into one
 * character. DecodeSmsText decodes hex text, decoding again when the first pass gives hex, and
 * leaves plain text as it is. CutCidSms and SmsTimeOf split a comma-separated CID message into its
 * fields and its time.
 */
#include "receiver/gsm/sms_text.h"

#include <gtest/gtest.h>

#include "tests/common/expect_message.h"

namespace portiva {
namespace {

// Traced: "0130" keeps only the low byte 0x30, giving "0"; "0030036" ends in the three-digit group
// "036", read as 0x36 or "6"; "00300" leaves one digit, which is dropped.
TEST(DecodeUcs2Hex, KeepsTheLowByteAndTakesAShortLastGroupButNotASingleDigit) {
  struct Case {
    const char* hex;
    QString text;
  };
  const Case cases[] = {
      {"00300036", QStringLiteral("06")},
      {"0130", QStringLiteral("0")},           // 0x0130: the low byte 0x30
      {"003000E9", QString(QChar(0xE9)).prepend(QLatin1Char('0'))},
      {"0030036", QStringLiteral("06")},       // a group of 3 digits still counts
      {"003000", QString(QLatin1Char('0')) + QChar(0)},
      {"00300", QStringLiteral("0")},          // a single digit left over is dropped
      {"", QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUcs2Hex(QLatin1String(c.hex)), c.text) << c.hex;
  // The space falls inside the second group " 036", which fails integer parsing, so the call
  // throws with that text.
  ExpectThrowsMessage([] { DecodeUcs2Hex(QStringLiteral("0030 036")); }, "' 036' is not a valid integer value");
}

TEST(DecodeSmsText, DecodesA0030TextAndThenA0033Text) {
  EXPECT_EQ(DecodeSmsText(QStringLiteral("00300036")), QStringLiteral("06"));
  EXPECT_EQ(DecodeSmsText(QStringLiteral("00330035")), QStringLiteral("35"));
  // Encoded twice: "0030" gives "0033...", which is decoded once more.
  EXPECT_EQ(DecodeSmsText(QStringLiteral("0030003000330033003000300033003500")), QStringLiteral("35"));
  // With a comma and no four-digit groups, the text passes through unchanged.
  EXPECT_EQ(DecodeSmsText(QStringLiteral("06,1A2B")), QStringLiteral("06,1A2B"));
}

// The leading "07" yields the qualifier 'R', the eight-character account is kept whole, and the
// day-month-year and hour-minute-second fields give the time.
TEST(CutCidSms, MovesEveryFieldAfterAnEightCharacterAccount) {
  const TCidSmsFields f = CutCidSms(QStringLiteral("07,00C0FFEE,60200123,311224,235959,00"));
  EXPECT_EQ(f.qualifier, QLatin1Char('R'));
  EXPECT_EQ(f.account, QStringLiteral("00C0FFEE"));
  EXPECT_EQ(f.code + f.group + f.zone, QStringLiteral("60200123"));
  EXPECT_EQ(SmsTimeOf(f), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
}

}  // namespace
}  // namespace portiva
