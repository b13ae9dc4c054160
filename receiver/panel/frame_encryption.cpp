/*
 * Keeps, for each unit, the marker, cipher mode and frame ID of its last validated frame, and
 * prepares outgoing frames from that memory. EncryptIfNeed stamps the frame ID and, when the unit
 * last sent encrypted, encrypts the payload with the mode that OutgoingCipherMode picks. An
 * outgoing frame therefore follows whatever RememberFrameCipher stored most recently.
 */
#include "receiver/panel/frame_encryption.h"

#include <stdexcept>

#include "common/byte_text.h"
#include "common/frame_format.h"
#include "receiver/panel/vmpc_cipher.h"

namespace portiva {
namespace {

using namespace frame;

// The ID is big-endian: bytes 0x12 0x34 give 0x1234. A frame too short to carry it gives 0.
quint16 FrameIdOf(QByteArrayView f) {
  if (f.size() < kFrameIdOffset + 2) return 0;
  return static_cast<quint16>(static_cast<quint8>(f[kFrameIdOffset]) << 8 |
                              static_cast<quint8>(f[kFrameIdOffset + 1]));
}

void PutFrameId(QByteArray& f, quint16 id) {
  if (f.size() < kFrameIdOffset + 2) return;  // too short to carry one
  f[kFrameIdOffset] = static_cast<char>(id >> 8);
  f[kFrameIdOffset + 1] = static_cast<char>(id & 0xFF);
}

}  // namespace

void RememberFrameCipher(TUnitStruct& unit, QByteArrayView plain, int mode) {
  unit.encrypted = plain.size() > kMarkerOffset && plain[kMarkerOffset] == kMarkerEncrypted ? 1 : 0;
  unit.cipherMode = static_cast<quint8>(mode);
  unit.frameId = FrameIdOf(plain);
}

int OutgoingCipherMode(const TUnitStruct& unit) {
  if (unit.firmwareText == QLatin1String("1.4.2") || unit.firmwareText == QLatin1String("1.5.12")) return 2;
  if (unit.firmwareRaw.isEmpty() && unit.cipherMode == 2) return 2;
  return 1;
}

TOutgoingFrame EncryptIfNeed(TUnitStruct& unit, QByteArray frame, bool advance, QStringView keyText) {
  if (advance) ++unit.frameId;  // quint16: wraps to 0 after 65535
  PutFrameId(frame, unit.frameId);
  // A frame of 3 bytes or fewer leaves with only the ID set. A DeHex failure inside the try sends
  // the frame out plain, with the exception text as the error.
  if (unit.encrypted != 1 || frame.size() <= 3) return {frame, {}};
  try {
    const QByteArray key = DeHex(keyText);
    const QByteArrayView payload = QByteArrayView(frame).sliced(kCipherOffset);
    const QByteArrayView iv = QByteArrayView(frame).sliced(kFrameIdOffset, 2);
    const QByteArray cipher = DoEnc(OutgoingCipherMode(unit), payload, iv, key);
    // The copy keeps the header, gets the encrypted marker, and has the cipher text appended in
    // place of the payload.
    QByteArray out = frame.first(kCipherOffset);
    out[kMarkerOffset] = kMarkerEncrypted;
    return {out + cipher, {}};
  } catch (const std::exception& e) {
    return {frame, QString::fromUtf8(e.what())};
  }
}

}  // namespace portiva
