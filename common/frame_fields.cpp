/*
 * Checks of account, IMEI and Contact ID digit texts: each demands an exact length first, then
 * leaves the character test to the byte_text helpers.
 */
#include "common/frame_fields.h"

#include "common/byte_text.h"

namespace portiva {

bool IsAccountText(QAnyStringView text) {
  return (text.size() == kShortAccountChars || text.size() == kLongAccountChars) && IsHexText(text);
}

bool IsNewAccountText(QAnyStringView text) { return text.size() == kShortAccountChars && IsHexText(text); }

bool IsImeiText(QAnyStringView text) { return text.size() == kImeiChars && IsDigitText(text); }

bool IsCidDigits(QAnyStringView text) { return text.size() == 9 && IsDigitText(text); }

}  // namespace portiva
