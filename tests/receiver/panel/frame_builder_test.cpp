/*
 * Checks the answer frames built from a received frame. Unit-number and time answers start from
 * the request's header: the marker and frame ID are copied, followed by the answer's own fields.
 * ACK and NACK echo the frame ID and unit in a plain frame that ends with a check byte. A received
 * frame too short for a field gives zeros in its place.
 */
#include "receiver/panel/frame_builder.h"

#include <gtest/gtest.h>

#include "receiver/panel/frame_crc.h"

namespace portiva {
namespace {

// One byte per field: year minus 2000 (0x18 = 24), month, day, hour (0x0E = 14), minute, second.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));  // 18 03 05 0E 07 09

TEST(FrameBuilder, AnswersStartFromTheRequestHeader) {
  // A unit-number request from unit 0000, frame ID 0x0102, encrypted marker left as received.
  const QByteArray request = QByteArray::fromHex("2001010200000000" "333536393338303335363433383039" "AA");
  // Type 0x21, with marker 01 and frame ID 0102 copied from the request, then its 15 IMEI bytes
  // and the new unit's bytes.
  EXPECT_EQ(BuildUnitNumberAnswerFrame(request, 0x00AB).toHex().toUpper(),
            "21010102" "333536393338303335363433383039" "0B0A0000");
  const QByteArray timeRequest = QByteArray::fromHex("0A00BEEF0500000077");
  EXPECT_EQ(BuildTimeAnswerFrame(timeRequest, kNow).toHex().toUpper(), "0B00BEEF1803050E0709");
}

TEST(FrameBuilder, AckAndNackEchoFrameIdAndUnitAsPlainFramesWithCheckByte) {
  // Received (already decrypted) with marker 1 and frame ID 0x0102: the answer is never encrypted.
  const QByteArray received = QByteArray::fromHex("2301010204030201");
  const QByteArray ack = BuildAckFrame(received, kNow);
  const QByteArray nack = BuildNackFrame(received, kNow);
  ASSERT_EQ(ack.size(), 15);
  // Marker 00 even though the received marker is 01; the received unit bytes 04030201 follow the
  // frame ID.
  EXPECT_EQ(ack.left(14).toHex().toUpper(), "01000102040302011803050E0709");
  EXPECT_EQ(nack.left(14).toHex().toUpper(), "02000102040302011803050E0709");
  EXPECT_TRUE(CheckFrameCrc(ack));
  EXPECT_TRUE(CheckFrameCrc(nack));
}

TEST(FrameBuilder, ShortReceivedFramesAreNeverReadPastTheirEnd) {
  // "2301" ends before the frame ID and unit, so those eight bytes come out as zeros.
  EXPECT_EQ(BuildAckFrame(QByteArray::fromHex("2301"), kNow).left(14).toHex().toUpper(),
            "01000000000000001803050E0709");
  EXPECT_EQ(BuildUnitNumberAnswerFrame(QByteArray::fromHex("20"), 1).toHex().toUpper(),
            "21000000" "000000000000000000000000000000" "01000000");
  EXPECT_EQ(BuildTimeAnswerFrame(QByteArray(), kNow).toHex().toUpper(), "0B0000001803050E0709");
}

}  // namespace
}  // namespace portiva
