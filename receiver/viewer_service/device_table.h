#pragma once
// The device table pushed to viewers and web API clients (CmdId 110): a 10-byte header and one
// 163-byte record per unit of AllDevices, in list order. Pure function; main thread, like the unit
// table it reads.
//
// Header: total length (4), format 1 (1), record count N (2), 3 reserved zero bytes. Integers are
// little-endian; times are IEEE doubles counting days since 1899-12-30 (0 when never); texts are
// short strings: a length byte, then the characters (Latin-1), the rest of the field zero.

#include <QByteArray>

namespace portiva {

class TAllDevices;
class TUnitCommTroubleTable;
class TUnitTable;

inline constexpr int kDeviceTableHeaderSize = 10;
inline constexpr int kDeviceRecordSize = 163;
inline constexpr int kDeviceTableMaxRecords = 0xFFFF;  // the count field has 16 bits

// Units beyond the 65,535th of the list are left out, since the count could not say them.
QByteArray BuildDeviceTable(const TUnitTable& units, const TAllDevices& allDevices,
                            const TUnitCommTroubleTable& thresholds);

}  // namespace portiva
