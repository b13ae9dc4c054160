/*
 * Encodes and decodes the fixed-size records of the unit database and converts older file images,
 * told apart by size, into the current layout. Times are stored as wall-clock seconds from 2000,
 * and numbers are little-endian. DecodeDbRecord reads each field at its dbfield offset into a
 * TUnitStruct.
 */
#include "receiver/registry/db_format.h"

#include "common/ip_text.h"
#include "common/local_time.h"
#include "receiver/registry/unit_text.h"

#include <QtEndian>

#include <cstring>
#include <stdexcept>

namespace portiva {
namespace {

constexpr int kOldRecordSize40 = 40;
constexpr int kOldRecordSize44 = 44;
constexpr int kV1RecordCount = 10000;
// Seconds from 1970-01-01 to 2000-01-01, both taken as wall-clock (UTC) values.
constexpr qint64 kBaseEpochSeconds = 946684800;

// A 40-byte record: bytes 0..33 stay, bytes 34..39 move to 38..43.
void Convert40(const char* from, char* to) {
  // Bytes 34..37 of the new record are not written here and stay zero from the zero-filled image.
  std::memcpy(to, from, 34);
  std::memcpy(to + 38, from + 34, 6);
}

// Unit ID whose hexadecimal digits are the decimal digits of n (1234 -> 0x1234).
int DecimalDigitsAsHex(int n) {
  int result = 0;
  // Each decimal digit becomes one hex digit, lowest first: 1234 gives 4, then 3<<4, 2<<8 and
  // 1<<12, which is 0x1234; n = 0 gives 0.
  for (int shift = 0; n > 0; shift += 4, n /= 10) result |= (n % 10) << shift;
  return result;
}

}  // namespace

DbVersion DbVersionOfSize(qint64 size) {
  switch (size) {
    case 400'000: return DbVersion::V1;
    case 2'621'440: return DbVersion::V2;
    case 2'883'584: return DbVersion::V3;
    case kDbFileSize: return DbVersion::V4;
    default: return DbVersion::Unknown;
  }
}

QByteArray ConvertDbImage(DbVersion version, QByteArrayView old) {
  // Only V1..V3 are converted, and only when the size matches the version, so every record read
  // below lies inside old.
  if (version == DbVersion::Unknown || version == DbVersion::V4 ||
      DbVersionOfSize(old.size()) != version)
    throw std::runtime_error("Err in ConvertDbImage: file size does not match its version");
  QByteArray image(kDbFileSize, '\0');
  char* out = image.data();
  const char* in = old.data();
  switch (version) {
    case DbVersion::V1:
      for (int i = 0; i < kV1RecordCount; ++i)
        Convert40(in + i * kOldRecordSize40, out + DecimalDigitsAsHex(i) * kDbRecordSize);
      break;
    case DbVersion::V2:
      for (int i = 0; i < kDbRecordCount; ++i)
        Convert40(in + i * kOldRecordSize40, out + i * kDbRecordSize);
      break;
    case DbVersion::V3:
      for (int i = 0; i < kDbRecordCount; ++i)
        std::memcpy(out + i * kDbRecordSize, in + i * kOldRecordSize44, kOldRecordSize44);
      break;
    default:
      break;
  }
  return image;
}

QDateTime DbBaseDate() { return LocalDateTime(QDate(2000, 1, 1), QTime(0, 0)); }

quint32 DbSecondsOf(const QDateTime& time) {
  if (!time.isValid()) return 0;
  // Subtracts the 2000 epoch from wall-clock seconds: 2000-01-01 00:00:10 local time gives 10.
  return quint32(WallClockMs(time) / 1000 - kBaseEpochSeconds);
}

QDateTime DbTimeOf(quint32 seconds) { return LocalDateTimeOfWallClockMs((kBaseEpochSeconds + seconds) * 1000); }

QByteArray DbU16Bytes(quint16 value) {
  QByteArray bytes(2, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

QByteArray DbU32Bytes(quint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

QByteArray DbTimeBytes(const QDateTime& time) { return DbU32Bytes(DbSecondsOf(time)); }

QByteArray DbImeiBytes(const QString& imei) {
  bool ok = false;
  const qint64 value = imei.toLongLong(&ok);
  QByteArray bytes(8, '\0');
  // A text that is not a whole number, including an empty one, stores 0, which DecodeDbRecord
  // reads back as no IMEI.
  qToLittleEndian(ok ? value : 0, bytes.data());
  return bytes;
}

QByteArray DbAccountBytes(const QString& account) {
  QByteArray bytes = account.left(8).toLatin1();
  // Longer accounts are cut to 8 characters and shorter ones are NUL-padded, so the field is
  // always 8 bytes.
  bytes.append(8 - bytes.size(), '\0');
  return bytes;
}

QByteArray DbLockBytes(quint32 lockId, quint8 status) {
  QByteArray bytes = DbU32Bytes(lockId);
  bytes.append(char(status));
  return bytes;
}

void DecodeDbRecord(QByteArrayView record, TUnitStruct& unit) {
  const char* r = record.data();
  unit.inUse = 1;
  unit.troubleBits = quint8(r[dbfield::kTroubleBits]);
  unit.channel = quint8(r[dbfield::kChannel]);
  const qint64 imei = qFromLittleEndian<qint64>(r + dbfield::kImei);
  // Pads the number back to 15 digits, restoring leading zeros that the numeric form dropped.
  unit.imei = imei == 0 ? QString() : QStringLiteral("%1").arg(imei, 15, 10, QLatin1Char('0'));
  unit.address = IntToIP(qFromLittleEndian<quint32>(r + dbfield::kAddress));
  unit.port = qFromLittleEndian<quint16>(r + dbfield::kPort);
  unit.firstMessageTime = DbTimeOf(qFromLittleEndian<quint32>(r + dbfield::kFirstMsgTime));
  unit.lastTestTime = DbTimeOf(qFromLittleEndian<quint32>(r + dbfield::kLastTestTime));
  unit.firmwareRaw = QByteArray(r + dbfield::kFirmware, 3);
  unit.firmwareText = FirmwareText(unit.firmwareRaw);
  // Characters up to space (NUL included) are trimmed from both ends.
  QByteArrayView account(r + dbfield::kAccount, 8);
  while (!account.isEmpty() && quint8(account.front()) <= ' ') account = account.sliced(1);
  while (!account.isEmpty() && quint8(account.back()) <= ' ') account.chop(1);
  unit.account = QString::fromLatin1(account).toUpper();
  unit.gsmLevel = r[dbfield::kGsmLevel];
  unit.lockId = qFromLittleEndian<quint32>(r + dbfield::kLockId);
  unit.configLockStatus = quint8(r[dbfield::kLockStatus]);
}

}  // namespace portiva
