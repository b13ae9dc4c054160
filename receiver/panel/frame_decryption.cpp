/*
 * Decrypts the payload after the header with mode 1, then with mode 2, using the two frame ID
 * bytes as IV and the hex-decoded key. It returns the first result that the content check accepts.
 */
#include "receiver/panel/frame_decryption.h"

#include "common/byte_text.h"
#include "common/frame_format.h"
#include "receiver/panel/frame_content_check.h"
#include "receiver/panel/vmpc_cipher.h"

namespace portiva {

TDecryptedFrame DecryptFrame(QByteArrayView frame, QStringView keyText) {
  using namespace frame;
  if (frame.size() < kCipherOffset + 1) return {frame.toByteArray(), 0, QStringLiteral("too short msg")};
  const QByteArrayView iv = frame.sliced(kFrameIdOffset, 2);
  // The last byte is the check byte and stays out of the cipher, so the result is one byte shorter
  // than the frame.
  const QByteArrayView cipher = frame.sliced(kCipherOffset, frame.size() - kCipherOffset - 1);
  const QByteArray key = DeHex(keyText);
  QByteArray first;
  for (int mode : {1, 2}) {
    const QByteArray candidate = frame.first(kCipherOffset).toByteArray() + DoEnc(mode, cipher, iv, key);
    if (isPackValid(candidate)) return {candidate, mode, {}};
    if (mode == 1) first = candidate;
  }
  return {first, 1, QStringLiteral("decryption FAILED!!")};
}

}  // namespace portiva
