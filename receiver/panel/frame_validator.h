#pragma once
// The full check of a frame received from a unit: length, check byte, encryption marker,
// decryption or content, type, size and unit ID, in that order; the first failing step decides.
// Pure apart from the borrowed IMEI lookup; main thread (the lookup reads the unit table).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace portiva {

struct TFrameVerdict {
  bool valid = false;
  // The received frame when it was plain; the decrypted frame (one byte shorter, no check byte)
  // when it was encrypted. On failure the received frame, or the mode 1 attempt after a failed
  // decryption.
  QByteArray plain;
  int mode = 0;    // cipher mode that decrypted the frame; 0 for a plain frame
  QString error;   // one of the fixed error texts; empty when valid
  int unit = -1;   // -1 when no unit ID could be read
};

// The unit a type 0x35 frame belongs to, by its upper-cased IMEI text; -1 when none.
using ImeiLookup = std::function<int(const QString& imei)>;

// keyText is the EncryptionKey setting. Throws std::runtime_error from DeHex when an encrypted
// frame arrives and the key has an odd length.
TFrameVerdict ValidateFrame(QByteArrayView frame, QStringView keyText, const ImeiLookup& unitByImei);

}  // namespace portiva
