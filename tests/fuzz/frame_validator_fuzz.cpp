// Arbitrary bytes as a frame from a unit: the full check (length, check byte, marker, decryption,
// type, size, unit ID) must give a verdict for anything, and decrypt any encrypted-looking frame.
#include "receiver/panel/frame_decryption.h"
#include "receiver/panel/frame_validator.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray frame = portiva::fuzz::Bytes(data, size);
  const QString key = QStringLiteral("B6E2");
  const auto byImei = [](const QString& imei) { return imei.startsWith(u'3') ? 7 : -1; };
  portiva::ValidateFrame(frame, key, byImei);
  portiva::DecryptFrame(frame, key);
  return 0;
}
