/*
 * Checks TCRC32 against fixed answers and checks that its framing calls agree. AppendCRC32 and
 * PutCRC32 place the CRC after the message as four bytes, most significant first. CheckCRC32
 * verifies such a frame, and CalculateCRC32F gives the CRC of a frame without its last four bytes.
 * Strings shorter than four bytes fail the check and make the F and Put calls throw.
 */
#include "common/crc32.h"

#include "tests/common/expect_message.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace portiva {
namespace {

TEST(TCRC32, KnownAnswers) {
  const TCRC32 crc;
  EXPECT_EQ(crc.CalculateCRC32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc.CalculateCRC32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  EXPECT_EQ(crc.CalculateCRC32(QByteArray()), 0u);
  EXPECT_EQ(crc.CalculateCRC32(QByteArray(1, '\0')), 0xD202EF8Du);
  EXPECT_EQ(crc.CRC32Bytes("123456789"), QByteArray("\xCB\xF4\x39\x26"));  // most significant first
}

TEST(TCRC32, AppendPutAndCheckAgree) {
  const TCRC32 crc;
  const QByteArray framed = crc.AppendCRC32("123456789");
  EXPECT_EQ(framed, QByteArray("123456789\xCB\xF4\x39\x26"));
  EXPECT_TRUE(crc.CheckCRC32(framed));
  EXPECT_EQ(crc.CalculateCRC32F(framed), 0xCBF43926u);

  // PutCRC32 overwrites the last four bytes in place, so the message is built with four zero bytes
  // reserved for the CRC.
  QByteArray message = QByteArray("\x00\x01payload", 9) + QByteArray(4, '\0');
  crc.PutCRC32(message);
  EXPECT_TRUE(crc.CheckCRC32(message));
  for (qsizetype i = 0; i < message.size(); ++i) {  // any single damaged byte is caught
    QByteArray damaged = message;
    // Flips the lowest bit of one byte at a time, the CRC bytes included.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    EXPECT_FALSE(crc.CheckCRC32(damaged)) << i;
  }

  QByteArray bare(4, '\0');  // nothing but the CRC: the CRC of the empty string is 0
  crc.PutCRC32(bare);
  EXPECT_EQ(bare, QByteArray(4, '\0'));
  EXPECT_TRUE(crc.CheckCRC32(bare));
}

TEST(TCRC32, ShortStrings) {
  const TCRC32 crc;
  EXPECT_FALSE(crc.CheckCRC32("abc"));
  EXPECT_FALSE(crc.CheckCRC32(QByteArray()));
  for (const QByteArray& s : {QByteArray("abc"), QByteArray()}) {
    ExpectThrowsMessage([&] { crc.CalculateCRC32F(s); }, "Err in TCRC32.CalculateCRC32F");
    QByteArray copy = s;
    EXPECT_THROW(crc.PutCRC32(copy), std::runtime_error);
    // A failed PutCRC32 leaves the string as it was.
    EXPECT_EQ(copy, s);
  }
}

}  // namespace
}  // namespace portiva
