/*
 * Builds the frames sent to units. Header makes a zero-filled buffer of fixed length and writes
 * the type byte and the encoded unit ID; each builder then writes its payload fields at fixed
 * offsets from the frame format. The frames leave here without their check byte. The functions
 * keep no state.
 */
#include "common/command_frame_builder.h"

#include "common/frame_format.h"
#include "common/frame_time.h"
#include "common/unit_id_codec.h"

namespace portiva {
namespace {

using namespace frame;

// Zero-filled frame of `length` bytes (check byte not counted) with type and unit ID.
QByteArray Header(quint8 type, int unit, int length) {
  // Because of the zero fill, any payload byte a builder does not write goes out as zero.
  QByteArray f(length, '\0');
  f[kTypeOffset] = static_cast<char>(type);
  f.replace(kUnitIdOffset, kUnitIdSize, UnitIdToBytes(unit));
  return f;
}

// Latin-1 bytes of a text field, cut or zero-padded to `size`, written at `offset`.
void PutText(QByteArray& f, int offset, QStringView text, int size) {
  // left(size) keeps a long text inside its field, and toLatin1 turns characters outside Latin-1
  // into "?". Only the bytes produced are replaced, so a shorter text keeps the zeros after it.
  const QByteArray bytes = text.left(size).toLatin1();
  f.replace(offset, bytes.size(), bytes);
}

// Requests without a payload consist of the header alone.
constexpr int kRequestLength = kHeaderSize;

}  // namespace

QByteArray BuildGetPingFrame(int unit) { return Header(to_unit::kGetPing, unit, kRequestLength); }
QByteArray BuildGetGsmLevelFrame(int unit) { return Header(to_unit::kGetGsmLevel, unit, kRequestLength); }
QByteArray BuildClearStorageFrame(int unit) { return Header(to_unit::kClearStorage, unit, kRequestLength); }
QByteArray BuildGetSecurityStatusFrame(int unit) {
  return Header(to_unit::kGetSecurityStatus, unit, kRequestLength);
}
QByteArray BuildRestartDeviceFrame(int unit) { return Header(to_unit::kRestartDevice, unit, kRequestLength); }
QByteArray BuildGetAutomaticTestFrame(int unit) {
  return Header(to_unit::kGetAutomaticTest, unit, kRequestLength);
}
QByteArray BuildStartRemoteConfigFrame(int unit) {
  return Header(to_unit::kStartRemoteConfig, unit, kRequestLength);
}
QByteArray BuildStartFotaFrame(int unit) { return Header(to_unit::kStartFota, unit, kRequestLength); }
QByteArray BuildGetDeviceInfoFrame(int unit) { return Header(to_unit::kGetDeviceInfo, unit, kRequestLength); }
QByteArray BuildGetGsmInfoFrame(int unit) { return Header(to_unit::kGetGsmInfo, unit, kRequestLength); }
QByteArray BuildGetLockStatusFrame(int unit) { return Header(to_unit::kGetLockStatus, unit, kRequestLength); }

QByteArray BuildArmDisarmFrame(int unit, bool arm, quint8 partition) {
  QByteArray f = Header(to_unit::kArmDisarm, unit, kHeaderSize + 2);
  // The payload is 1 to arm or 0 to disarm, followed by the partition number.
  f[kPayloadOffset] = arm ? 1 : 0;
  f[kPayloadOffset + 1] = static_cast<char>(partition);
  return f;
}

QByteArray BuildBypassFrame(int unit, quint8 partition) {
  QByteArray f = Header(to_unit::kBypass, unit, kHeaderSize + 1);
  f[kPayloadOffset] = static_cast<char>(partition);
  return f;
}

QByteArray BuildSetTimeFrame(int unit, const QDateTime& now) {
  QByteArray f = Header(to_unit::kSetTime, unit, kHeaderSize + kDateTimeSize);
  PutFrameTime(f, kPayloadOffset, now);
  return f;
}

QByteArray BuildChangeUnitIdFrame(int unit, QStringView imei, int newUnit) {
  // The new unit ID follows the IMEI field directly, and the frame ends after it.
  constexpr int kNewUnitAt = kPayloadOffset + kImeiSize;
  QByteArray f = Header(to_unit::kChangeUnitId, unit, kNewUnitAt + kUnitIdSize);
  PutText(f, kPayloadOffset, imei, kImeiSize);
  f.replace(kNewUnitAt, kUnitIdSize, UnitIdToBytes(newUnit));
  return f;
}

QByteArray BuildChangeAccountFrame(int unit, QStringView imei, QStringView account) {
  // The account field holds four Latin-1 characters, zero-padded when the text is shorter.
  constexpr int kAccountAt = kPayloadOffset + kImeiSize, kAccountSize = 4;
  QByteArray f = Header(to_unit::kChangeAccount, unit, kAccountAt + kAccountSize);
  PutText(f, kPayloadOffset, imei, kImeiSize);
  PutText(f, kAccountAt, account, kAccountSize);
  return f;
}

QByteArray BuildCustomCommandFrame(int unit, QByteArrayView payload) {
  QByteArray f = Header(to_unit::kCustomCommand, unit, kHeaderSize);
  // The payload is appended as given, with no padding or limit, so the frame length follows it.
  f.append(payload);
  return f;
}

QByteArray BuildConfigLockFrame(int unit, bool lock, quint32 lockId) {
  QByteArray f = Header(to_unit::kConfigLock, unit, kHeaderSize + 5);
  f[kPayloadOffset] = lock ? 1 : 0;
  // The lock ID goes least significant byte first: 0x11223344 gives 44 33 22 11, the reverse of
  // IntToBytesBE.
  for (int i = 0; i < 4; ++i) f[kPayloadOffset + 1 + i] = static_cast<char>((lockId >> (8 * i)) & 0xFF);
  return f;
}

}  // namespace portiva
