/*
 * Checks a frame received from a unit and builds the verdict that the interpreter acts on. Each
 * check returns at once through Reject with its fixed text. Every rejection carries the received
 * frame and mode 0, except a failed decryption, which keeps DecryptFrame's attempt and mode 1.
 * Type and size are read from the received bytes, while the unit ID and the IMEI are read from the
 * plain frame.
 */
#include "receiver/panel/frame_validator.h"

#include "common/byte_text.h"
#include "common/frame_format.h"
#include "common/unit_id_codec.h"
#include "receiver/panel/frame_content_check.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/frame_decryption.h"

namespace portiva {
namespace {

using namespace frame;

TFrameVerdict Reject(QByteArray plain, int mode, const QString& error) {
  TFrameVerdict v;
  v.plain = std::move(plain);
  v.mode = mode;
  v.error = error;
  return v;
}

// The frame types units send, by the length table.
bool IsUnitFrameType(quint8 type) { return type <= 0x37 && UnitFrameLength(type) != 0; }

}  // namespace

TFrameVerdict ValidateFrame(QByteArrayView frame, QStringView keyText, const ImeiLookup& unitByImei) {
  const qsizetype n = frame.size();
  const QByteArray received = frame.toByteArray();
  // At least one byte must follow the header.
  if (n <= kHeaderSize) return Reject(received, 0, QStringLiteral("too short msg"));
  if (!CheckFrameCrc(frame)) return Reject(received, 0, QStringLiteral("invalid crc"));

  const quint8 marker = static_cast<quint8>(frame[kMarkerOffset]);
  if (marker >= 2) {
    return Reject(received, 0,
                  QStringLiteral("invalid EncryptionMarker=0x%1").arg(Hex(frame.sliced(kMarkerOffset, 1))));
  }

  QByteArray plain = received;
  int mode = 0;
  if (marker == kMarkerEncrypted) {
    TDecryptedFrame d = DecryptFrame(frame, keyText);
    // Keeping the attempt lets ParseError read a unit ID from it and answer with NACK.
    if (!d.error.isEmpty()) return Reject(d.plain, d.mode, d.error);
    plain = std::move(d.plain);
    mode = d.mode;
  } else if (!isPackValid(plain)) {
    return Reject(received, 0, QStringLiteral("msg content validation FAILED!!"));
  }

  const quint8 type = static_cast<quint8>(frame[kTypeOffset]);
  if (!IsUnitFrameType(type)) {
    return Reject(received, 0,
                  QStringLiteral("invalid FrameType=0x%1").arg(Hex(frame.sliced(kTypeOffset, 1))));
  }
  // The size check uses n, the received length including the check byte, also for decrypted
  // frames.
  if (!IsUnitFrameSize(type, static_cast<int>(n))) {
    return Reject(received, 0, QStringLiteral("invalid size of this FrameType"));
  }

  int unit = -1;
  if (type == from_unit::kSmsEvent) {
    // A type 0x35 frame finds its unit by its IMEI, upper-cased for the lookup; an unknown IMEI
    // gives -1, which is rejected below.
    unit = unitByImei(QString::fromLatin1(Field(plain, kSmsEventImeiOffset, kImeiSize)).toUpper());
  } else {
    unit = UnitIdFromBytes(Field(plain, kUnitIdOffset, kUnitIdSize));
  }
  if (unit < 0 || unit > 0xFFFF) return Reject(received, 0, QStringLiteral("Invalid UnitID"));

  // The plain frame's length is n (plain) or n - 1 (decrypted) by construction.
  TFrameVerdict v;
  v.valid = true;
  v.plain = std::move(plain);
  v.mode = mode;
  v.unit = unit;
  return v;
}

}  // namespace portiva
