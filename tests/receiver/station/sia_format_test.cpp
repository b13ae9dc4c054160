// SIA DC-09 codec: CRC-16/ARC known answers, framing, the route field, sequence counters and the
// reading of station answers with the PCRE patterns.
#include "receiver/station/sia_format.h"

#include <gtest/gtest.h>

#include "receiver/station/seq_holder.h"

namespace portiva {
namespace {

// Worked frame: the 41-byte part below gives the length field 0029 (41 = 0x29), and the CRC field
// BD05 comes from the part; both are four uppercase hex digits between the leading LF and the
// part, and a CR closes the frame.
TEST(SiaFormat, Crc16ArcKnownAnswersAndTheFrameAroundAMessage) {
  EXPECT_EQ(Crc16Arc("123456789"), 0xBB3D);  // the published check value of CRC-16/ARC
  // CRC-16/ARC starts from zero, so an empty input leaves the register at 0.
  EXPECT_EQ(Crc16Arc(""), 0);
  const QByteArray part = "\"ADM-CID\"0002R7L7#1234[#1234|1130 01 015]";
  ASSERT_EQ(part.size(), 41);
  // SiaMessagePart quotes the word and zero-pads the sequence 2 to four digits, "0002", ahead of
  // the route, account and data.
  EXPECT_EQ(SiaMessagePart("ADM-CID", 2, "R7L7#1234[#1234|1130 01 015]"), part);
  EXPECT_EQ(SiaFrame(part), "\nBD050029" + part + "\r");
}

TEST(SiaFormat, RouteIsHexadecimalAndLeavesOutAReceiverOfZeroOrLess) {
  const struct {
    int receiver, line;
    const char* route;
  } cases[] = {{7, 7, "R7L7"}, {12, 3, "RCL3"}, {255, 10, "RFFLA"}, {0, 7, "L7"}, {-1, 1, "L1"}};
  for (const auto& c : cases) EXPECT_EQ(SiaRoute(c.receiver, c.line), c.route) << c.receiver;
}

TEST(SiaFormat, SequenceNumbersStartAtTwoWrapAfter9999AndArePerAccount) {
  TSeqHolderArray seq;
  // A new account's counter starts at 2, and each account string keys its own counter.
  EXPECT_EQ(seq.Next("1234"), 2);
  EXPECT_EQ(seq.Next("5678"), 2);
  EXPECT_EQ(seq.Next("1234"), 3);
  EXPECT_EQ(seq.Next("1234 "), 2);  // compared exactly
  TSeqHolder holder;
  int last = 0;
  // The first call on a fresh holder gives 2, so the 9998th gives 9999.
  for (int i = 0; i < 9998; ++i) last = holder.Next();
  EXPECT_EQ(last, 9999);
  // After 9999 the counter wraps to 1, not 2; only a fresh counter starts at 2.
  EXPECT_EQ(holder.Next(), 1);
  EXPECT_EQ(holder.Next(), 2);
}

// The reader finds the quoted word anywhere in the chunk; the route's R and L numbers are hex (R12
// gives 0x12), and a missing R gives receiver 0. A rejected account yields Unknown with sequence
// 0, yet the route is still read.
TEST(SiaFormat, AnswersAreReadByWordAccountAndSequence) {
  using K = TSiaAnswerKind;
  const struct {
    QByteArray chunk;
    K kind;
    int sequence;
    const char* account;
    int receiver, line;
  } cases[] = {
      {"\n12340019\"ACK\"0002R7L7#1234[]\r", K::Ack, 2, "1234", 7, 7},
      {"\"NULL\"0015L3#ABCDEF12[]", K::Null, 15, "ABCDEF12", 0, 3},
      {"\"NAK\"0003R1L1#1a2b[]", K::Nak, 3, "1a2b", 1, 1},
      {"\"NAK\"003R1L1#1a2b[]", K::Nak, 0, "1a2b", 1, 1},  // NAK and RSP need four digits
      {"\"DUH\"9R12L34#123[]", K::Duh, 9, "123", 0x12, 0x34},
      {"\"RSP\"0007R1L1#1234[]", K::Rsp, 7, "1234", 1, 1},
      {"\"NAK\"0002R7L7#[]", K::Unknown, 0, "", 7, 7},  // no account
      {"\"nak\"0002R7L7#1234[]", K::Unknown, 0, "1234", 7, 7},  // the word's case counts
      {"\"ACK\"0002R7L7#12[]", K::Unknown, 0, "", 7, 7},  // an account has 3 to 16 digits
      {"hello", K::Unknown, 0, "", 0, 0},
  };
  for (const auto& c : cases) {
    const TSiaAnswer a = ReadSiaAnswer(c.chunk);
    EXPECT_EQ(a.Kind, c.kind) << c.chunk.toStdString();
    EXPECT_EQ(a.Sequence, c.sequence) << c.chunk.toStdString();
    EXPECT_EQ(a.Account, QString::fromLatin1(c.account)) << c.chunk.toStdString();
    EXPECT_EQ(a.ReceiverNumber, c.receiver) << c.chunk.toStdString();
    EXPECT_EQ(a.LineNumber, c.line) << c.chunk.toStdString();
  }
  // The four hex digits after the LF are taken as the CRC even with bytes before the LF and no
  // closing CR.
  EXPECT_EQ(ReadSiaAnswer(" \r\nABCD0019\"ACK\"0002R7L7#1234[]").Crc, 0xABCD);
}

}  // namespace
}  // namespace portiva
