/*
 * Builds the check from a CRC over the length and its complement, plus two picked bytes, hashed
 * once more.
 */
#include "common/sock_crc.h"

#include "common/byte_text.h"
#include "common/link_format.h"

namespace portiva {

QByteArray TSockCRC::HeaderCheck(quint32 length) const {
  QByteArray s = crc_.AppendCRC32(IntToBytesBE(length) + IntToBytesBE(~length));  // 12 bytes
  // Picks s[7] and one of s[6..11]. Example: length 20 gives r = 2, which picks s[7] and s[8].
  const int r = int(length % 6);
  const char picked[2] = {s[7], s[6 + r]};
  s.append(picked, 2);
  return crc_.CRC32Bytes(s);
}

bool TSockCRC::CheckHeader(QByteArrayView header) const {
  if (header.size() < link::kHeaderSize - 1) return false;
  return HeaderCheck(quint32(r(header.first(4)))) == header.sliced(link::kHeaderCheckOffset, 4);
}

}  // namespace portiva
