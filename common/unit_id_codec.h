#pragma once
// The unit ID field of panel frames: four bytes, one hexadecimal digit value (0..15) per byte,
// least significant digit first (unit 0x1234 is 04 03 02 01). Pure functions; any thread.

#include <QByteArray>
#include <QByteArrayView>

namespace portiva {

// Exactly 4 bytes, each at most 15.
bool IsUnitIdBytes(QByteArrayView bytes);
// The unit ID of 4 digit bytes, or -1 when they fail IsUnitIdBytes.
int UnitIdFromBytes(QByteArrayView bytes);
// The 4 digit bytes of a unit ID; IDs below 0 are written as 0, above 0xFFFF as 0xFFFF.
QByteArray UnitIdToBytes(int unit);

}  // namespace portiva
