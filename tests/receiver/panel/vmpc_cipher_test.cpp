#include "receiver/panel/vmpc_cipher.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

// Published test vectors of the VMPC cipher with its key scheduling (key and IV of 16 bytes).
TEST(TVmpcKeystream, MatchesThePublishedVectors) {
  const QByteArray key = QByteArray::fromHex("9661410AB797D8A9EB767C21172DF6C7");
  const QByteArray iv = QByteArray::fromHex("4B5C2F003E67F39557A8D26F3DA2B155");
  TVmpcKeystream stream(key, iv, VmpcMode::kStandard);
  QByteArray out;
  for (int i = 0; i < 102400; ++i) out.append(static_cast<char>(stream.Next()));
  EXPECT_EQ(out.mid(0, 4).toHex().toUpper(), "A82479F5");
  EXPECT_EQ(out.mid(252, 4).toHex().toUpper(), "B8FC66A4");
  EXPECT_EQ(out.mid(1020, 4).toHex().toUpper(), "E05640A5");
  EXPECT_EQ(out.mid(102396, 4).toHex().toUpper(), "81CA499A");
}

TEST(DoEnc, IsItsOwnInverseInBothModesAndTheModesDiffer) {
  const QByteArray key = QByteArray::fromHex("B6E2");
  const QByteArray iv = QByteArray::fromHex("0102");
  const QByteArray plain = QByteArray::fromHex("0F0F0F0F1703040506070831323334");
  const QByteArray mode1 = DoEnc(1, plain, iv, key);
  const QByteArray mode2 = DoEnc(2, plain, iv, key);
  EXPECT_NE(mode1, plain);
  EXPECT_NE(mode1, mode2);
  EXPECT_EQ(DoEnc(1, mode1, iv, key), plain);
  EXPECT_EQ(DoEnc(2, mode2, iv, key), plain);
  // The first byte comes before any swap, so both modes agree on it only.
  EXPECT_EQ(mode1[0], mode2[0]);
}

TEST(DoEnc, EmptyKeyOrIvGivesAnEmptyResult) {
  EXPECT_TRUE(DoEnc(1, "data", QByteArray::fromHex("0102"), QByteArray()).isEmpty());
  EXPECT_TRUE(DoEnc(1, "data", QByteArray(), QByteArray::fromHex("B6E2")).isEmpty());
  EXPECT_TRUE(DoEnc(2, QByteArray(), QByteArray::fromHex("0102"), QByteArray::fromHex("B6E2")).isEmpty());
}

}  // namespace
}  // namespace portiva
