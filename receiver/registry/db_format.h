#pragma once
// The unit database file format: record geometry, field offsets, the older file versions and the
// encoding of each stored field. Pure functions on bytes, no I/O; safe from any thread.

#include "receiver/registry/unit_struct.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace portiva {

inline constexpr int kDbRecordSize = 48;
inline constexpr int kDbRecordCount = kUnitCount;
inline constexpr qint64 kDbFileSize = qint64(kDbRecordSize) * kDbRecordCount;  // 3,145,728

// Byte offsets of the stored fields inside a record; multi-byte numbers are little-endian.
namespace dbfield {
inline constexpr int kInUse = 0;         // 1 byte: 1 in use, anything else free
inline constexpr int kTroubleBits = 2;   // 1 byte
inline constexpr int kChannel = 3;       // 1 byte
inline constexpr int kImei = 5;          // 8 bytes: the 15 digits as a signed 64-bit number
inline constexpr int kAddress = 13;      // 4 bytes: IPv4 as a number, first dotted part most significant
inline constexpr int kPort = 17;         // 2 bytes
inline constexpr int kFirstMsgTime = 19; // 4 bytes: seconds since 2000-01-01 00:00:00
inline constexpr int kLastTestTime = 23; // 4 bytes: likewise
inline constexpr int kFirmware = 27;     // 3 bytes: major, minor, build
inline constexpr int kAccount = 30;      // 8 bytes: ASCII, left-aligned, NUL-padded
inline constexpr int kGsmLevel = 38;     // 1 byte: '0'..'4' or NUL
inline constexpr int kLockId = 39;       // 4 bytes
inline constexpr int kLockStatus = 43;   // 1 byte
}  // namespace dbfield

// File versions, told apart by file size alone.
enum class DbVersion { Unknown, V1, V2, V3, V4 };

DbVersion DbVersionOfSize(qint64 size);

// The current-version image (kDbFileSize bytes) made from a whole old file of version v1, v2 or
// v3. A v1 record i lands at the unit whose hexadecimal digits are i's decimal digits (record 1234
// at unit 0x1234). Throws std::runtime_error when the image is not of the size its version has.
QByteArray ConvertDbImage(DbVersion version, QByteArrayView old);

// 2000-01-01 00:00:00 local time, the epoch of the stored times.
QDateTime DbBaseDate();

// Stored times count wall-clock seconds from the base date, so the summer-time offset is not part
// of them; read back as LocalDateTime (a count in the spring gap or the repeated hour is a real
// time). A null time is stored as 0; seconds are truncated and kept to their low 32 bits.
quint32 DbSecondsOf(const QDateTime& time);
QDateTime DbTimeOf(quint32 seconds);

// The bytes stored for a field (little-endian where it is a number).
QByteArray DbU16Bytes(quint16 value);
QByteArray DbU32Bytes(quint32 value);
QByteArray DbTimeBytes(const QDateTime& time);
QByteArray DbImeiBytes(const QString& imei);        // 0 unless the text is a decimal number
QByteArray DbAccountBytes(const QString& account);  // first 8 characters, NUL-padded
QByteArray DbLockBytes(quint32 lockId, quint8 status);

// Fills the stored fields of an in-use record (its first byte is 1) into the unit.
void DecodeDbRecord(QByteArrayView record, TUnitStruct& unit);

}  // namespace portiva
