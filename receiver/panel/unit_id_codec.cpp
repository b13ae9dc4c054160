/*
 * Converts unit numbers to and from the frame's unit ID field, which stores one hexadecimal digit
 * per byte with the least significant digit first.
 */
#include "receiver/panel/unit_id_codec.h"

#include <algorithm>

#include "receiver/panel/frame_format.h"

namespace portiva {

bool IsUnitIdBytes(QByteArrayView bytes) {
  return bytes.size() == frame::kUnitIdSize &&
         std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<quint8>(c) <= 15; });
}

int UnitIdFromBytes(QByteArrayView bytes) {
  if (!IsUnitIdBytes(bytes)) return -1;
  int unit = 0;
  // Walks from the last byte down, so byte 0 ends up as the lowest hexadecimal digit; each byte is
  // at most 15, so each step appends exactly one digit.
  for (int i = frame::kUnitIdSize - 1; i >= 0; --i) unit = unit * 16 + static_cast<quint8>(bytes[i]);
  return unit;
}

QByteArray UnitIdToBytes(int unit) {
  unit = std::clamp(unit, 0, 0xFFFF);
  QByteArray bytes(frame::kUnitIdSize, '\0');
  for (int i = 0; i < frame::kUnitIdSize; ++i, unit >>= 4) bytes[i] = static_cast<char>(unit & 0x0F);
  return bytes;
}

}  // namespace portiva
