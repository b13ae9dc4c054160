#pragma once
// Wire constants of the panel frames, shared by the frame builders and the frame validator:
// field offsets, frame types of both directions and the length table of the frames units send.
// Constants and pure functions only; usable from any thread.
//
// Every frame: type (1), encryption marker (1), frame ID (2, MSB first), unit ID (4, one hex digit
// per byte, least significant first), payload, check byte (CRC-8/MAXIM of everything before it).
// Encryption covers offset 4 up to the check byte. Type 0x35 from a unit carries no unit ID.

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>

namespace portiva::frame {

inline constexpr int kTypeOffset = 0;
inline constexpr int kMarkerOffset = 1;
inline constexpr int kFrameIdOffset = 2;
inline constexpr int kUnitIdOffset = 4;
inline constexpr int kUnitIdSize = 4;
inline constexpr int kHeaderSize = 8;    // type, marker, frame ID, unit ID
inline constexpr int kCipherOffset = 4;  // first byte covered by encryption; the IV is 2..3
inline constexpr int kDateTimeSize = 6;  // year - 2000, month, day, hour, minute, second
inline constexpr int kImeiSize = 15;
inline constexpr int kFirmwareSize = 3;  // major, minor, build

inline constexpr char kMarkerPlain = 0;
inline constexpr char kMarkerEncrypted = 1;

// Payload offsets of the frames units send.
inline constexpr int kPayloadOffset = 8;        // first byte after the unit ID
inline constexpr int kIdentityImeiOffset = 8;   // types 0x20, 0x22, 0x32
inline constexpr int kIdentityFirmwareOffset = 23;  // types 0x22, 0x32
inline constexpr int kCidDateTimeOffset = 8;    // type 0x06
inline constexpr int kCidAccountOffset = 14;
inline constexpr int kCidShortAccountSize = 4;  // 28-byte form
inline constexpr int kCidLongAccountSize = 8;   // 32-byte form
inline constexpr int kCidDigitsSize = 9;        // qualifier, event code, group, zone or user
inline constexpr int kSmsEventImeiOffset = 4;   // type 0x35
inline constexpr int kSmsEventAccountOffset = 27;       // 8 characters
inline constexpr int kSmsEventShortAccountOffset = 31;  // its last 4, for the Contact ID line protocol
inline constexpr int kSmsEventAccountSize = 8;
inline constexpr int kSmsEventCidOffset = 35;
inline constexpr int kDeviceTypeOffset = 26;    // type 0x32
inline constexpr int kDeviceNameOffset = 27;
inline constexpr int kDeviceNameSize = 16;
inline constexpr int kActiveSimOffset = 8;      // type 0x33
inline constexpr int kIccid1Offset = 9;
inline constexpr int kIccid2Offset = 29;
inline constexpr int kIccidSize = 20;

// Frame types sent by units. Several codes mean something else in the other direction.
namespace from_unit {
inline constexpr quint8 kAck = 0x01;
inline constexpr quint8 kNack = 0x02;
inline constexpr quint8 kCidEvent = 0x06;
inline constexpr quint8 kTimeRequest = 0x0A;
inline constexpr quint8 kUnitNumberRequest = 0x20;
inline constexpr quint8 kPingWithIdentity = 0x22;
inline constexpr quint8 kPing = 0x23;
inline constexpr quint8 kGsmLevel = 0x25;
inline constexpr quint8 kPartitionStatus = 0x28;
inline constexpr quint8 kTemperatures = 0x2D;
inline constexpr quint8 kDeviceInfo = 0x32;
inline constexpr quint8 kGsmInfo = 0x33;
inline constexpr quint8 kSmsEvent = 0x35;
inline constexpr quint8 kLockStatus = 0x36;
}  // namespace from_unit

// Frame types the receiver sends.
namespace to_unit {
inline constexpr quint8 kAck = 0x01;
inline constexpr quint8 kNack = 0x02;
inline constexpr quint8 kTimeAnswer = 0x0B;
inline constexpr quint8 kUnitNumberAnswer = 0x21;
inline constexpr quint8 kGetPing = 0x24;
inline constexpr quint8 kGetGsmLevel = 0x25;
inline constexpr quint8 kClearStorage = 0x26;
inline constexpr quint8 kArmDisarm = 0x27;
inline constexpr quint8 kGetSecurityStatus = 0x28;
inline constexpr quint8 kRestartDevice = 0x29;
inline constexpr quint8 kSetTime = 0x2A;
inline constexpr quint8 kChangeUnitId = 0x2B;
inline constexpr quint8 kGetAutomaticTest = 0x2C;
inline constexpr quint8 kCustomCommand = 0x2D;
inline constexpr quint8 kBypass = 0x2E;
inline constexpr quint8 kStartRemoteConfig = 0x2F;
inline constexpr quint8 kStartFota = 0x30;
inline constexpr quint8 kGetDeviceInfo = 0x31;
inline constexpr quint8 kGetGsmInfo = 0x33;
inline constexpr quint8 kChangeAccount = 0x34;
inline constexpr quint8 kConfigLock = 0x35;
inline constexpr quint8 kGetLockStatus = 0x36;

inline constexpr quint8 kAllPartitions = 255;
}  // namespace to_unit

// Length (check byte included) of a frame type that units send; 0 for a type units never send.
constexpr int UnitFrameLength(quint8 type) {
  switch (type) {
    case from_unit::kAck:
    case from_unit::kNack: return 15;
    case from_unit::kCidEvent: return 28;
    case from_unit::kTimeRequest: return 9;
    case from_unit::kUnitNumberRequest: return 24;
    case from_unit::kPingWithIdentity: return 27;
    case from_unit::kPing: return 9;
    case from_unit::kGsmLevel: return 10;
    case from_unit::kPartitionStatus: return 18;
    case from_unit::kTemperatures: return 42;
    case from_unit::kDeviceInfo: return 44;
    case from_unit::kGsmInfo: return 50;
    case from_unit::kSmsEvent: return 66;
    case from_unit::kLockStatus: return 10;
    default: return 0;
  }
}

// The longest frame units send: a log line shows no more of what a peer sent.
inline constexpr int kMaxUnitFrameLength = 66;

// The Contact ID event also comes in a form with an 8-character account, 4 bytes longer.
inline constexpr int kCidEventLongLength = 32;

constexpr bool IsUnitFrameSize(quint8 type, int n) {
  const int length = UnitFrameLength(type);
  return length != 0 && (n == length || (type == from_unit::kCidEvent && n == kCidEventLongLength));
}

// The bytes offset .. offset + size - 1 of a frame, cut to what the frame holds (never past its end).
inline QByteArrayView Field(QByteArrayView f, qsizetype offset, qsizetype size) {
  if (offset < 0 || offset >= f.size() || size <= 0) return {};
  return f.sliced(offset, std::min(size, f.size() - offset));
}

}  // namespace portiva::frame
