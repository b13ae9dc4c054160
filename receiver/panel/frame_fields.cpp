/*
 * Validates account, IMEI and Contact ID digit fields by length and character class. The templates
 * let one test serve both byte views and string views, whose elements compare with ASCII character
 * literals in the same way.
 */
#include "receiver/panel/frame_fields.h"

#include <algorithm>

namespace portiva {
namespace {

template <typename Char>
bool IsHexDigit(Char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

template <typename Char>
bool IsDecimalDigit(Char c) {
  return c >= '0' && c <= '9';
}

template <typename View>
bool AccountText(View text) {
  // An empty text fails on length, so all_of returning true for an empty range never lets it pass.
  return (text.size() == 4 || text.size() == 8) &&
         std::all_of(text.begin(), text.end(), [](auto c) { return IsHexDigit(c); });
}

template <typename View>
bool DigitsOfLength(View text, qsizetype length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](auto c) { return IsDecimalDigit(c); });
}

}  // namespace

bool IsAccountText(QByteArrayView text) { return AccountText(text); }
bool IsAccountText(QStringView text) { return AccountText(text); }
bool IsImeiText(QByteArrayView text) { return DigitsOfLength(text, 15); }
bool IsImeiText(QStringView text) { return DigitsOfLength(text, 15); }
bool IsCidDigits(QByteArrayView text) { return DigitsOfLength(text, 9); }

}  // namespace portiva
