#pragma once
// Decryption of a received panel frame whose marker says encrypted: tries both cipher modes and
// keeps the first plaintext that passes the content check. Pure; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace portiva {

struct TDecryptedFrame {
  QByteArray plain;  // header (offsets 0..3) + decrypted payload, WITHOUT the check byte
  int mode = 0;      // 1 or 2; 1 also for a failed attempt
  QString error;     // empty on success
};

// keyText is the EncryptionKey setting (hex digits). Errors: "too short msg" (fewer than 5 bytes;
// plain is then the frame as given), "decryption FAILED!!" (plain is the mode 1 attempt).
// Throws std::runtime_error from DeHex for a key of odd length.
TDecryptedFrame DecryptFrame(QByteArrayView frame, QStringView keyText);

}  // namespace portiva
