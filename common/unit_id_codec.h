#pragma once
// The unit ID field of panel frames: four bytes, one hexadecimal digit value (0..15) per byte,
// least significant digit first (unit 0x1234 is 04 03 02 01); and the unit ID's text. Pure; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace portiva {

inline constexpr int kMaxUnitId = 0xFFFF;

// Exactly 4 bytes, each at most 15.
bool IsUnitIdBytes(QByteArrayView bytes);
// The unit ID of 4 digit bytes, or -1 when they fail IsUnitIdBytes.
int UnitIdFromBytes(QByteArrayView bytes);
// The 4 digit bytes of a unit ID; IDs below 0 are written as 0, above 0xFFFF as 0xFFFF.
QByteArray UnitIdToBytes(int unit);

// Unit ID as four upper-case hexadecimal digits ("%.4x"), as logs and messages show it.
QString UnitIdText(int unit);

}  // namespace portiva
