/*
 * Unit frames start as a zero-filled header of the type's length, and their fields are written at
 * fixed offsets that come from the shared wire constants. SealFrame then encrypts the body and
 * appends the check byte. On the way back, ReadReceiverFrame drops the check byte and decrypts
 * when the marker says so. TakeReceiverFrames cuts a TCP stream into frames. FrameTypeName labels
 * types for printing.
 */
#include "tools/unitsim/unit_frames.h"

#include <QRegularExpression>

#include "common/byte_text.h"
#include "common/frame_format.h"
#include "common/frame_time.h"
#include "common/unit_id_codec.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/vmpc_cipher.h"

namespace portiva::unitsim {
namespace {

using namespace frame;

// Bytes written at offset, cut to size; the rest of the field stays zero.
void Put(QByteArray& f, int offset, QByteArrayView bytes, int size) {
  // Longer input is cut to the field size. Shorter input leaves the field's remaining bytes at the
  // zeros the header was filled with, and the frame length never changes.
  const QByteArrayView cut = bytes.first(std::min<qsizetype>(bytes.size(), size));
  f.replace(offset, cut.size(), cut.toByteArray());
}

QByteArray Sized(int unit, quint8 type, quint16 frameId) {
  // UnitFrameLength includes the check byte; it is subtracted here because SealFrame appends it.
  return UnitHeader(type, unit, frameId, UnitFrameLength(type) - 1);
}

// A frame of the type's length whose payload (after the unit ID) starts with `payload`.
QByteArray WithPayload(quint8 type, int unit, quint16 frameId, QByteArrayView payload) {
  QByteArray f = Sized(unit, type, frameId);
  // The payload is limited to the bytes left after kPayloadOffset.
  Put(f, kPayloadOffset, payload, int(f.size()) - kPayloadOffset);
  return f;
}

// In a unit number answer, the new unit ID follows an IMEI-sized field that starts at
// kCipherOffset.
constexpr int kUnitNumberAnswerNewUnitOffset = kCipherOffset + kImeiSize;

}  // namespace

std::optional<TSimulatedCidEvent> ParseSimulatedCidEvent(const QString& text, QString* error) {
  // The comma form takes qualifier 0, 1 or 3. The letter form takes E or R in either case, with
  // spaces or commas between the fields.
  static const QRegularExpression comma(QStringLiteral("^\\s*([013])\\s*,\\s*(\\d{3})\\s*,\\s*(\\d{1,2})\\s*,\\s*(\\d{1,3})\\s*$"));
  static const QRegularExpression letter(QStringLiteral("^\\s*([ERer])\\s*(\\d{3})[\\s,]+(\\d{1,2})[\\s,]+(\\d{1,3})\\s*$"));
  QRegularExpressionMatch m = comma.match(text);
  if (!m.hasMatch()) m = letter.match(text);
  if (!m.hasMatch()) {
    if (error) *error = QStringLiteral("event \"%1\" is not qualifier,code,group,zone (e.g. 1,130,01,003)").arg(text);
    return std::nullopt;
  }
  TSimulatedCidEvent e;
  const QChar q = m.captured(1).at(0).toUpper();
  // E becomes 1 and R becomes 3; digit qualifiers are kept as written.
  e.qualifier = q == u'E' ? '1' : q == u'R' ? '3' : char(q.toLatin1());
  e.code = m.captured(2).toLatin1();
  // Short fields are padded with leading zeros: "1,130,1,3" gives group "01" and zone "003".
  e.group = m.captured(3).toLatin1().rightJustified(2, '0');
  e.zone = m.captured(4).toLatin1().rightJustified(3, '0');
  return e;
}

QByteArray SealFrame(QByteArray frame, const TUnitCipher& cipher) {
  // Frames no longer than kCipherOffset only receive the check byte. The bytes before
  // kCipherOffset stay plain, and the two frame-ID bytes serve as the IV, which is how
  // ReadReceiverFrame decrypts on the way back.
  if (cipher.encrypted && frame.size() > kCipherOffset) {
    const QByteArray key = DeHex(cipher.keyHex);
    const QByteArray iv = frame.mid(kFrameIdOffset, 2);
    const QByteArray body = DoEnc(cipher.mode, QByteArrayView(frame).sliced(kCipherOffset), iv, key);
    frame = frame.first(kCipherOffset) + body;
    // The marker is set after the body is replaced, so the reader knows to decrypt.
    frame[kMarkerOffset] = kMarkerEncrypted;
  }
  return AddFrameCrc(frame);
}

QByteArray UnitHeader(quint8 type, int unit, quint16 frameId, int length) {
  // A length below the header size still yields a full header; every byte starts at zero.
  QByteArray f(std::max(length, kHeaderSize), '\0');
  f[kTypeOffset] = char(type);
  f[kMarkerOffset] = kMarkerPlain;
  // The frame ID is written high byte first.
  f[kFrameIdOffset] = char(frameId >> 8);
  f[kFrameIdOffset + 1] = char(frameId & 0xFF);
  f.replace(kUnitIdOffset, kUnitIdSize, UnitIdToBytes(unit));
  return f;
}

QByteArray PingFrame(int unit, quint16 frameId) { return Sized(unit, from_unit::kPing, frameId); }
QByteArray TimeRequestFrame(int unit, quint16 frameId) { return Sized(unit, from_unit::kTimeRequest, frameId); }

QByteArray UnitNumberRequestFrame(quint16 frameId, const QByteArray& imei) {
  // Unit 0 is used because the unit has no number yet; the IMEI identifies it instead.
  QByteArray f = Sized(0, from_unit::kUnitNumberRequest, frameId);
  Put(f, kIdentityImeiOffset, imei, kImeiSize);
  return f;
}

QByteArray PingWithIdentityFrame(int unit, quint16 frameId, const QByteArray& imei, QByteArrayView firmware) {
  QByteArray f = Sized(unit, from_unit::kPingWithIdentity, frameId);
  Put(f, kIdentityImeiOffset, imei, kImeiSize);
  Put(f, kIdentityFirmwareOffset, firmware, kFirmwareSize);
  return f;
}

QByteArray GsmLevelFrame(int unit, quint16 frameId, int level) {
  return WithPayload(from_unit::kGsmLevel, unit, frameId, QByteArray(1, char(level)));
}

QByteArray PartitionStatusFrame(int unit, quint16 frameId, QByteArrayView status) {
  return WithPayload(from_unit::kPartitionStatus, unit, frameId, status);
}

QByteArray TemperaturesFrame(int unit, quint16 frameId, QByteArrayView values) {
  return WithPayload(from_unit::kTemperatures, unit, frameId, values);
}

QByteArray DeviceInfoFrame(int unit, quint16 frameId, const QByteArray& imei, QByteArrayView firmware, int deviceType,
                           const QByteArray& name) {
  QByteArray f = Sized(unit, from_unit::kDeviceInfo, frameId);
  Put(f, kIdentityImeiOffset, imei, kImeiSize);
  Put(f, kIdentityFirmwareOffset, firmware, kFirmwareSize);
  f[kDeviceTypeOffset] = char(deviceType);
  Put(f, kDeviceNameOffset, name, kDeviceNameSize);
  return f;
}

QByteArray GsmInfoFrame(int unit, quint16 frameId, int activeSim, const QByteArray& iccid1, const QByteArray& iccid2) {
  QByteArray f = Sized(unit, from_unit::kGsmInfo, frameId);
  f[kActiveSimOffset] = char(activeSim);
  Put(f, kIccid1Offset, iccid1, kIccidSize);
  Put(f, kIccid2Offset, iccid2, kIccidSize);
  return f;
}

QByteArray LockStatusFrame(int unit, quint16 frameId, int status) {
  return WithPayload(from_unit::kLockStatus, unit, frameId, QByteArray(1, char(status)));
}

QByteArray CidEventFrame(int unit, quint16 frameId, const QDateTime& when, const QByteArray& account,
                         const TSimulatedCidEvent& event) {
  // An account of 4 characters or fewer uses the short form. Anything longer, for example a
  // 5-character account, uses the long form and is zero-padded to the long size.
  const bool longForm = account.size() > kCidShortAccountSize;
  const int accountSize = longForm ? kCidLongAccountSize : kCidShortAccountSize;
  const int length = (longForm ? kCidEventLongLength : UnitFrameLength(from_unit::kCidEvent)) - 1;
  QByteArray f = UnitHeader(from_unit::kCidEvent, unit, frameId, length);
  PutFrameTime(f, kCidDateTimeOffset, when);
  // The account is left-padded with '0' ("12" becomes "0012"), and Put cuts anything longer than
  // the field.
  Put(f, kCidAccountOffset, account.rightJustified(accountSize, '0'), accountSize);
  // The Contact ID digits (qualifier, code, group, zone) directly follow the account.
  Put(f, kCidAccountOffset + accountSize, event.Digits(), kCidDigitsSize);
  return f;
}

QByteArray SmsEventFrame(quint16 frameId, const QByteArray& imei, QByteArrayView firmware, const QByteArray& account,
                         const TSimulatedCidEvent& event) {
  QByteArray f = UnitHeader(from_unit::kSmsEvent, 0, frameId, UnitFrameLength(from_unit::kSmsEvent) - 1);
  Put(f, kSmsEventImeiOffset, imei, kImeiSize);
  Put(f, kSmsEventImeiOffset + kImeiSize, firmware, kFirmwareSize);
  Put(f, kSmsEventAccountOffset, account.rightJustified(kSmsEventAccountSize, '0'), kSmsEventAccountSize);
  Put(f, kSmsEventCidOffset, event.Digits(), kCidDigitsSize);
  return f;
}

QByteArray CommandAnswerFrame(QByteArrayView command, bool nack, const QDateTime& now) {
  QByteArray f = UnitHeader(nack ? from_unit::kNack : from_unit::kAck, 0, 0,
                            UnitFrameLength(from_unit::kAck) - 1);
  // One copy of 2 + kUnitIdSize bytes starting at kFrameIdOffset takes the command's frame ID and
  // unit ID together. The answer therefore echoes both, replacing the 0 and 0 the header was built
  // with.
  Put(f, kFrameIdOffset, frame::Field(command, kFrameIdOffset, 2 + kUnitIdSize), 2 + kUnitIdSize);
  PutFrameTime(f, kPayloadOffset, now);
  return f;
}

TReceiverFrame ReadReceiverFrame(QByteArrayView bytes, const TUnitCipher& cipher) {
  TReceiverFrame r;
  // With fewer than 2 bytes the defaults are returned: type 0, unit -1 and crcOk false.
  if (bytes.size() < 2) return r;
  r.crcOk = CheckFrameCrc(bytes);
  // The last byte is the check byte and is not part of the frame content.
  QByteArray plain = bytes.first(bytes.size() - 1).toByteArray();
  // Decryption mirrors SealFrame: same offset, same frame-ID IV and same key.
  if (plain.size() > kCipherOffset && plain[kMarkerOffset] == kMarkerEncrypted) {
    const QByteArray body = DoEnc(cipher.mode, QByteArrayView(plain).sliced(kCipherOffset),
                                  QByteArrayView(plain).sliced(kFrameIdOffset, 2), DeHex(cipher.keyHex));
    plain = plain.first(kCipherOffset) + body;
  }
  r.plain = plain;
  r.type = quint8(plain[kTypeOffset]);
  // A frame shorter than kCipherOffset keeps frame ID 0.
  if (plain.size() >= kCipherOffset) r.frameId = quint16((quint8(plain[kFrameIdOffset]) << 8) | quint8(plain[kFrameIdOffset + 1]));
  r.unit = UnitIdFromBytes(frame::Field(plain, kUnitIdOffset, kUnitIdSize));
  if (r.type == to_unit::kUnitNumberAnswer) {
    r.newUnit = UnitIdFromBytes(frame::Field(plain, kUnitNumberAnswerNewUnitOffset, kUnitIdSize));
  }
  return r;
}

QList<QByteArray> TakeReceiverFrames(QByteArray& buffer) {
  // An ACK or NACK is the header, the date-time and the check byte.
  constexpr int kAckLength = kHeaderSize + kDateTimeSize + 1;
  QList<QByteArray> frames;
  while (!buffer.isEmpty()) {
    const quint8 type = quint8(buffer[0]);
    // ACK and NACK are cut at their fixed length. An incomplete one stays in the buffer until more
    // bytes arrive. Any other type takes everything that is left, including any frames that follow
    // it.
    if (type == to_unit::kAck || type == to_unit::kNack) {
      if (buffer.size() < kAckLength) break;
      frames.append(buffer.first(kAckLength));
      buffer.remove(0, kAckLength);
    } else {
      frames.append(buffer);
      buffer.clear();
    }
  }
  return frames;
}

// Unknown receiver types are labelled "command", and unknown unit types "unknown".
QString FrameTypeName(quint8 type, bool fromUnit) {
  const char* name = nullptr;
  if (fromUnit) {
    switch (type) {
      case from_unit::kAck: name = "ACK"; break;
      case from_unit::kNack: name = "NACK"; break;
      case from_unit::kCidEvent: name = "Contact ID event"; break;
      case from_unit::kTimeRequest: name = "time request"; break;
      case from_unit::kUnitNumberRequest: name = "unit number request"; break;
      case from_unit::kPingWithIdentity: name = "ping with identity"; break;
      case from_unit::kPing: name = "ping"; break;
      case from_unit::kGsmLevel: name = "GSM level"; break;
      case from_unit::kPartitionStatus: name = "partition status"; break;
      case from_unit::kTemperatures: name = "temperatures"; break;
      case from_unit::kDeviceInfo: name = "device information"; break;
      case from_unit::kGsmInfo: name = "GSM information"; break;
      case from_unit::kSmsEvent: name = "SMS event"; break;
      case from_unit::kLockStatus: name = "lock status"; break;
      default: name = "unknown"; break;
    }
  } else {
    switch (type) {
      case to_unit::kAck: name = "ACK"; break;
      case to_unit::kNack: name = "NACK"; break;
      case to_unit::kTimeAnswer: name = "time answer"; break;
      case to_unit::kUnitNumberAnswer: name = "unit number answer"; break;
      case to_unit::kGetPing: name = "get ping"; break;
      case to_unit::kGetGsmLevel: name = "get GSM level"; break;
      case to_unit::kGetDeviceInfo: name = "get device information"; break;
      case to_unit::kGetGsmInfo: name = "get GSM information"; break;
      case to_unit::kSetTime: name = "set time"; break;
      case to_unit::kGetLockStatus: name = "get lock status"; break;
      default: name = "command"; break;
    }
  }
  // The type is printed as two lowercase hex digits, so 10 becomes "0x0a".
  return QStringLiteral("0x%1 %2").arg(type, 2, 16, QLatin1Char('0')).arg(QLatin1String(name));
}

}  // namespace portiva::unitsim
