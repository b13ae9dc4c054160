#include "common/frame_fields.h"

#include "common/byte_text.h"

namespace portiva {

bool IsAccountText(QAnyStringView text) {
  return (text.size() == 4 || text.size() == 8) && IsHexText(text);
}

bool IsNewAccountText(QAnyStringView text) { return text.size() == 4 && IsHexText(text); }

bool IsImeiText(QAnyStringView text) { return text.size() == 15 && IsDigitText(text); }

bool IsCidDigits(QAnyStringView text) { return text.size() == 9 && IsDigitText(text); }

}  // namespace portiva
