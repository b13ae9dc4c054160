/*
 * Checks FrameCrc against the CRC-8/MAXIM check value, checks that a frame with its added byte
 * passes CheckFrameCrc and fails after any one-bit flip, and checks that frames under two bytes
 * are refused.
 */
#include "receiver/panel/frame_crc.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(FrameCrc, MatchesTheCrc8MaximCheckValue) {
  EXPECT_EQ(FrameCrc("123456789"), 0xA1);
  EXPECT_EQ(FrameCrc(""), 0x00);
}

TEST(FrameCrc, AddedByteMakesTheFramePassAndAnyFlipFails) {
  const QByteArray frame = AddFrameCrc(QByteArray::fromHex("230000000F0F0F0F"));
  ASSERT_EQ(frame.size(), 9);
  EXPECT_TRUE(CheckFrameCrc(frame));
  for (int i = 0; i < frame.size(); ++i) {
    QByteArray broken = frame;
    broken[i] = static_cast<char>(broken[i] ^ 0x01);
    EXPECT_FALSE(CheckFrameCrc(broken)) << "flipped byte " << i;
  }
}

TEST(FrameCrc, FramesOfFewerThanTwoBytesNeverPass) {
  EXPECT_FALSE(CheckFrameCrc(""));
  EXPECT_FALSE(CheckFrameCrc(QByteArray(1, '\0')));  // CRC of nothing is 0, still rejected
  EXPECT_TRUE(CheckFrameCrc(QByteArray(2, '\0')));
}

}  // namespace
}  // namespace portiva
