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
  for (int i = kUnitIdSize - 1; i >= 0; --i) unit = unit * 16 + static_cast<quint8>(bytes[i]);
  return unit;
}

QByteArray UnitIdToBytes(int unit) {
  unit = std::clamp(unit, 0, kMaxUnitId);
  QByteArray bytes(kUnitIdSize, '\0');
  for (int i = 0; i < kUnitIdSize; ++i, unit >>= 4) bytes[i] = static_cast<char>(unit & 0x0F);
  return bytes;
}

QString UnitIdText(int unit) { return QStringLiteral("%1").arg(unit, 4, 16, QLatin1Char('0')).toUpper(); }

}  // namespace portiva
