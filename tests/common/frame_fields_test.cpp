/*
 * Runs the three field checks over the same texts. The cases accept accounts of 4 and 8 hex digits
 * in either letter case, IMEIs of 15 decimal digits and CIDs of 9 decimal digits. Every other
 * length or character in the cases is refused.
 */
#include "common/frame_fields.h"

#include <gtest/gtest.h>

#include <QString>

namespace portiva {
namespace {

TEST(FrameFields, AcceptOnlyTheirLengthsAndCharacters) {
  struct FieldCase {
    const char* text;
    bool account, imei, cid;
  };
  const FieldCase cases[] = {
      {"AB12", true, false, false},
      {"ab12CD34", true, false, false},
      {"AB123", false, false, false},
      {"AB1G", false, false, false},
      {"", false, false, false},
      {"356938035643809", false, true, false},
      {"35693803564380", false, false, false},
      {"35693803564380A", false, false, false},
      {"118113001", false, false, true},
      {"11811300 ", false, false, false},
      {"1181130010", false, false, false},
  };
  for (const FieldCase& c : cases) {
    const QByteArray bytes(c.text);
    EXPECT_EQ(IsAccountText(bytes), c.account) << c.text;
    // The account check is run on both the byte and the string form of each text.
    EXPECT_EQ(IsAccountText(QString::fromLatin1(bytes)), c.account) << c.text;
    EXPECT_EQ(IsImeiText(bytes), c.imei) << c.text;
    EXPECT_EQ(IsCidDigits(bytes), c.cid) << c.text;
  }
}

}  // namespace
}  // namespace portiva
