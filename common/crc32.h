#pragma once
// TCRC32: the standard CRC-32 (IEEE 802.3, as zlib's crc32), and its 4-byte form written most
// significant byte first, appended to or checked at the end of a byte string. Immutable after construction.

#include <QByteArray>
#include <QByteArrayView>
#include <array>

namespace portiva {

class TCRC32 {
 public:
  TCRC32();  // builds the lookup table

  quint32 CalculateCRC32(QByteArrayView s) const;
  // CRC-32 of all but the last 4 bytes. Throws std::runtime_error("Err in TCRC32.CalculateCRC32F")
  // for fewer than 4 bytes.
  quint32 CalculateCRC32F(QByteArrayView s) const;
  QByteArray CRC32Bytes(QByteArrayView s) const;   // IntToBytesBE(CalculateCRC32(s))
  QByteArray AppendCRC32(QByteArrayView s) const;  // s + CRC32Bytes(s)
  // Whether the last 4 bytes hold the CRC of the bytes before them; false below 4 bytes.
  bool CheckCRC32(QByteArrayView s) const;
  // Overwrites the last 4 bytes with the CRC of the bytes before them; throws as CalculateCRC32F.
  void PutCRC32(QByteArray& s) const;

 private:
  std::array<quint32, 256> table_{};
};

}  // namespace portiva
