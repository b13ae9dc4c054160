// The station simulator's reading of the receiver's output: built with the receiver's own SIA code,
// so what it accepts is what the receiver sends.
#include <gtest/gtest.h>

#include "receiver/station/sia_format.h"
#include "tools/stationsim/station_decode.h"
#include "tools/stationsim/station_sim.h"

namespace portiva::stationsim {
namespace {

TEST(StationDecode, CidLinesFromAStreamInPieces) {
  // Two complete lines end with \x14. TakeCidLines removes them from the buffer and leaves the
  // unfinished "5077 18" for the next read.
  QByteArray buffer = "5077 181234E13001003\x14" "1011           @    \x14" "5077 18";
  const QList<QByteArray> lines = TakeCidLines(buffer);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(buffer, "5077 18");
  const TCidLine event = DecodeCidLine(lines[0]);
  EXPECT_EQ(event.Text(), "R07 L7 account 1234 E130 group 01 zone 003");
  EXPECT_TRUE(DecodeCidLine(lines[1]).heartbeat);

  // Appending the rest completes the held piece into one line, which carries an eight-digit
  // account.
  buffer += "12345678R40102015\x14";
  const TCidLine longAccount = DecodeCidLine(TakeCidLines(buffer).value(0));
  EXPECT_EQ(longAccount.account, "12345678");
  EXPECT_EQ(longAccount.qualifiedEvent, "R401");
  // The receiver's ACK to a station request may lead the next line.
  EXPECT_EQ(DecodeCidLine("\x06" "5077 181234E13001003").account, "1234");
  // Each altered or cut-short form of the first line, and an empty one, comes back marked invalid.
  for (const char* bad : {"5077 181234X13001003", "4077 181234E13001003", "5077 181234E130", ""}) {
    EXPECT_FALSE(DecodeCidLine(bad).valid) << bad;
  }
}

TEST(StationDecode, SiaFrameOfTheReceiverIsReadAndAnsweredInAFormTheReceiverAccepts) {
  // The frame comes from the receiver's own SiaFrame, SiaMessagePart and SiaRoute. A decoding
  // fault would then show up against what the receiver really sends.
  const QByteArray frame =
      SiaFrame(SiaMessagePart("ADM-CID", 42, SiaRoute(0x12, 7) + "#1234[#1234|1130 01 003]"));
  // Leading noise is dropped and one whole frame taken. The first ten bytes of a second frame stay
  // in the buffer to wait for the rest.
  QByteArray buffer = "noise" + frame + frame.first(10);
  const QList<QByteArray> frames = TakeSiaFrames(buffer);
  ASSERT_EQ(frames.size(), 1);
  EXPECT_EQ(buffer, frame.first(10));
  const TSiaMessage m = DecodeSiaFrame(frames[0]);
  EXPECT_TRUE(m.crcOk);
  EXPECT_TRUE(m.lengthOk);
  EXPECT_EQ(m.Text(), "ADM-CID seq 0042 R12 L7 account 1234 [#1234|1130 01 003]");

  for (bool ack : {true, false}) {
    // SiaAnswer builds the station's reply. ReadSiaAnswer must read back the sequence, the account
    // and the route given to SiaRoute(0x12, 7), for both ACK and NAK.
    const TSiaAnswer answer = ReadSiaAnswer(SiaAnswer(m, ack));
    EXPECT_EQ(answer.Kind, ack ? TSiaAnswerKind::Ack : TSiaAnswerKind::Nak);
    EXPECT_EQ(answer.Sequence, 42);
    EXPECT_EQ(answer.Account, "1234");
    EXPECT_EQ(answer.ReceiverNumber, 0x12);
    EXPECT_EQ(answer.LineNumber, 7);
  }
}

TEST(StationDecode, DamagedSiaFramesAreMarked) {
  QByteArray frame = SiaFrame(SiaMessagePart("NULL", 1, SiaRoute(0, 3) + "#9999[]"));
  QByteArray flipped = frame;
  // Changing one character after '#' alters the content but not its length, so only the CRC check
  // fails.
  flipped[flipped.indexOf('#') + 1] = '8';
  EXPECT_FALSE(DecodeSiaFrame(flipped).crcOk);
  EXPECT_TRUE(DecodeSiaFrame(flipped).lengthOk);
  QByteArray longer = frame;
  // One extra character breaks the length check.
  longer.insert(longer.indexOf('['), "0");
  EXPECT_FALSE(DecodeSiaFrame(longer).lengthOk);
  // Text with no readable frame layout yields an empty id.
  EXPECT_TRUE(DecodeSiaFrame("\n0000garbage\r").id.isEmpty());
}

TEST(TStationSimOptions, ChoicesAndRefusals) {
  QString error;
  // The text escape "\\x14" in --request becomes the single byte 0x14, as the check below shows.
  const auto o = ParseStationSimArguments(
      {"--tcp", "0", "--protocol", "sia", "--answer", "silent", "--request", "1100\\x14", "--every", "500"}, &error);
  ASSERT_TRUE(o.has_value()) << error.toStdString();
  EXPECT_EQ(o->tcpPort, 0);
  EXPECT_EQ(o->protocol, TStationSimOptions::Protocol::Sia);
  EXPECT_EQ(o->answer, TStationSimOptions::Answer::Silent);
  EXPECT_EQ(o->request, QByteArray("1100\x14"));
  EXPECT_EQ(o->requestEveryMs, 500);
  // The refusals are: no arguments, both --tcp and --serial, --serial together with --protocol, an
  // unknown --answer value, and --tcp with no port.
  for (const QStringList& bad : {QStringList{}, QStringList{"--tcp", "1", "--serial", "/dev/ttyS0"},
                                 QStringList{"--serial", "/dev/ttyS0", "--protocol", "sia"},
                                 QStringList{"--tcp", "1", "--answer", "maybe"}, QStringList{"--tcp"}}) {
    EXPECT_FALSE(ParseStationSimArguments(bad, &error).has_value()) << bad.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace portiva::stationsim
