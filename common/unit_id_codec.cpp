/*
 * Converts unit IDs between the four digit bytes of the frame field and integers, and formats them
 * as four hex digits; UnitIdFromBytes leans on IsUnitIdBytes to answer -1 for bad input.
 */
#include "common/unit_id_codec.h"

#include <algorithm>

namespace portiva {

namespace {
constexpr int kUnitIdSize = 4;
}  // namespace

bool IsUnitIdBytes(QByteArrayView bytes) {
  return bytes.size() == kUnitIdSize &&
         std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<quint8>(c) <= 15; });
}

int UnitIdFromBytes(QByteArrayView bytes) {
  if (!IsUnitIdBytes(bytes)) return -1;
  int unit = 0;
  // Walks from the last byte, the most significant digit, down: bytes 04 03 02 01 give 1, 0x12,
  // 0x123, then 0x1234.
  for (int i = kUnitIdSize - 1; i >= 0; --i) unit = unit * 16 + static_cast<quint8>(bytes[i]);
  return unit;
}

QByteArray UnitIdToBytes(int unit) {
  unit = std::clamp(unit, 0, kMaxUnitId);
  QByteArray bytes(kUnitIdSize, '\0');
  for (int i = 0; i < kUnitIdSize; ++i, unit >>= 4) bytes[i] = static_cast<char>(unit & 0x0F);
  return bytes;
}

QString UnitIdText(int unit) {
  // Every frame's log lines carry it: made by hand for the IDs units have.
  if (unit < 0 || unit > 0xFFFF) return QStringLiteral("%1").arg(unit, 4, 16, QLatin1Char('0')).toUpper();
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  // Each nibble picks its digit from the table: 0x1A2B gives '1', 'A', '2', 'B'.
  const char16_t text[4] = {kDigits[unit >> 12], kDigits[(unit >> 8) & 0xF], kDigits[(unit >> 4) & 0xF], kDigits[unit & 0xF]};
  return QStringView(text, 4).toString();
}

}  // namespace portiva
