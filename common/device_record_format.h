#pragma once
// Layout of the device table message (CmdId 110) shared by the receiver, which builds it, and the
// viewer, which reads it. Constants only; any thread.
//
// Header: total length (4), format 1 (1), record count N (2), 3 reserved zero bytes. Integers are
// little-endian; times are IEEE doubles counting days since 1899-12-30 (0 when never); texts are
// short strings: a length byte, then the characters (Latin-1), the rest of the field zero.

namespace portiva {

inline constexpr int kDeviceTableHeaderSize = 10;
inline constexpr int kDeviceRecordSize = 163;
inline constexpr int kDeviceTableMaxRecords = 0xFFFF;  // the count field has 16 bits
inline constexpr int kDeviceTableFormat = 1;

// Offsets in the header.
namespace device_table_header {
enum : int { kTotalLength = 0, kFormat = 4, kCount = 5 };
}

// Offset of each field in a unit record.
namespace device_record {
enum : int {
  kMarker = 0,
  kUnitId = 1,
  kTroubleBits = 5,
  kChannel = 6,
  kAddress = 7,  // 16: up to 15 characters
  kPort = 23,
  kLastTestTime = 27,
  kFirstMessageTime = 35,
  kImei = 43,         // 16: up to 15
  kFirmwareRaw = 59,  // 4: up to 3 bytes
  kAccount = 63,      // 9: up to 8
  kGsmLevel = 72,
  kThreshold1 = 73,   // three 4-byte thresholds
  kCommandsWaiting = 85,
  kDeviceType = 87,
  kDeviceName = 88,  // 31: up to 30
  kIccid1 = 119,     // 21: up to 20
  kIccid2 = 140,     // 21: up to 20
  kActiveSim = 161,
  kLockStatus = 162,
};
}  // namespace device_record

}  // namespace portiva
