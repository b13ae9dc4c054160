/*
 * Computes CRC-32 from a 256-entry table filled once in the constructor. It also handles the
 * 4-byte check value kept at the end of a byte string, written most significant byte first through
 * IntToBytesBE.
 */
#include "common/crc32.h"

#include "common/byte_text.h"

#include <stdexcept>

namespace portiva {

namespace {
constexpr quint32 kPolynomial = 0xEDB88320u;  // reflected
constexpr qsizetype kCrcSize = 4;
}  // namespace

TCRC32::TCRC32() {
  for (quint32 i = 0; i < table_.size(); ++i) {
    quint32 c = i;
    // Each table entry is its index shifted right eight times, XORed with the polynomial whenever
    // the bit shifted out is 1.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
    table_[i] = c;
  }
}

quint32 TCRC32::CalculateCRC32(QByteArrayView s) const {
  // The register starts at all ones and is inverted at the end, so an empty input gives 0.
  quint32 crc = 0xFFFFFFFFu;
  for (const char b : s) crc = (crc >> 8) ^ table_[(crc ^ static_cast<unsigned char>(b)) & 0xFFu];
  return ~crc;
}

quint32 TCRC32::CalculateCRC32F(QByteArrayView s) const {
  if (s.size() < kCrcSize) throw std::runtime_error("Err in TCRC32.CalculateCRC32F");
  return CalculateCRC32(s.first(s.size() - kCrcSize));
}

QByteArray TCRC32::CRC32Bytes(QByteArrayView s) const { return IntToBytesBE(CalculateCRC32(s)); }

QByteArray TCRC32::AppendCRC32(QByteArrayView s) const { return s.toByteArray() + CRC32Bytes(s); }

bool TCRC32::CheckCRC32(QByteArrayView s) const {
  if (s.size() < kCrcSize) return false;
  // The trailer is compared in big-endian form, so a CRC stored least significant byte first does
  // not match.
  return s.last(kCrcSize) == IntToBytesBE(CalculateCRC32F(s));
}

void TCRC32::PutCRC32(QByteArray& s) const {
  const QByteArray crc = IntToBytesBE(CalculateCRC32F(s));
  // The last 4 bytes are replaced in place; the size of s does not change.
  s.replace(s.size() - kCrcSize, kCrcSize, crc);
}

}  // namespace portiva
