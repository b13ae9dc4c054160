// The simulated unit's frames against the receiver's own reading of them: sizes, check byte,
// content rules, decryption in both modes; and the unit's reading of the receiver's answers.
#include <gtest/gtest.h>

#include "common/command_frame_builder.h"
#include "common/frame_format.h"
#include "common/frame_time.h"
#include "common/unit_id_codec.h"
#include "receiver/panel/frame_builder.h"
#include "receiver/panel/frame_content_check.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/frame_decryption.h"
#include "tools/unitsim/unit_frames.h"

namespace portiva::unitsim {
namespace {

// Fifteen digits, the length the SMS event check reads at kSmsEventImeiOffset; the same value
// serves as the IMEI of every frame below that carries one.
const QByteArray kImei = "356938035643809";
// Built with an explicit length, so the array holds exactly these three bytes.
const QByteArray kFirmware("\x01\x05\x0C", 3);
// Whole seconds only, so FrameTimeAt can read it back from CID and answer frames and compare it
// exactly.
const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));

// One unsealed frame of each kind the simulator builds, with the CID event twice to cover a four-
// and an eight-character account; each test seals them itself, plain or encrypted.
std::vector<QByteArray> EveryUnitFrame() {
  // Its Digits() read "113001003", as the field test below shows for the same four values.
  const TSimulatedCidEvent burglary{'1', "130", "01", "003"};
  // Frame ID 7 throughout; the last entry answers a receiver get-ping command that already carries
  // its check byte.
  return {PingFrame(0x1A2B, 7),
          TimeRequestFrame(1, 7),
          UnitNumberRequestFrame(7, kImei),
          PingWithIdentityFrame(1, 7, kImei, kFirmware),
          GsmLevelFrame(1, 7, 4),
          PartitionStatusFrame(1, 7, QByteArray(9, '\x01')),
          TemperaturesFrame(1, 7, QByteArray(33, '\x14')),
          DeviceInfoFrame(1, 7, kImei, kFirmware, 5, "Simulated unit"),
          GsmInfoFrame(1, 7, 1, "8937001234567890123F", "89370012345678901234"),
          LockStatusFrame(1, 7, 0),
          CidEventFrame(1, 7, kWhen, "12AB", burglary),
          CidEventFrame(1, 7, kWhen, "1234ABCD", burglary),
          SmsEventFrame(7, kImei, kFirmware, "00001234", {'6', "602", "00", "000"}),
          CommandAnswerFrame(AddFrameCrc(BuildGetPingFrame(1)), false, kWhen)};
}

TEST(UnitFrames, EveryTypeHasTheReceiversLengthCheckByteAndValidContent) {
  for (const QByteArray& unsealed : EveryUnitFrame()) {
    const quint8 type = quint8(unsealed[0]);
    SCOPED_TRACE(FrameTypeName(type, true).toStdString());
    // An empty cipher seals in plain, which the marker check below confirms.
    const QByteArray sealed = SealFrame(unsealed, {});
    EXPECT_TRUE(frame::IsUnitFrameSize(type, int(sealed.size()))) << sealed.size();
    EXPECT_TRUE(CheckFrameCrc(sealed));
    EXPECT_EQ(sealed[frame::kMarkerOffset], frame::kMarkerPlain);
    // The content check runs on the unsealed frame, not the sealed one.
    EXPECT_TRUE(isPackValid(unsealed));
  }
}

TEST(UnitFrames, EncryptedFramesDecryptWithTheReceiversCodeInBothModes) {
  for (int mode : {1, 2}) {
    for (const QByteArray& unsealed : EveryUnitFrame()) {
      SCOPED_TRACE(mode);
      // The receiver tells mode 2 from mode 1 only by its content check, which only these types have.
      static const QByteArray kChecked("\x06\x22\x23\x25\x32\x33");
      // Mode 1 runs over every frame; mode 2 runs only over the six listed types.
      if (mode == 2 && !kChecked.contains(unsealed[0])) continue;
      const QByteArray sealed = SealFrame(unsealed, {true, mode, QStringLiteral("A1B2C3")});
      EXPECT_TRUE(CheckFrameCrc(sealed));
      EXPECT_EQ(sealed[frame::kMarkerOffset], frame::kMarkerEncrypted);
      // If these bytes matched the plain ones, nothing would have been enciphered; eight bytes are
      // enough to show a change.
      EXPECT_NE(sealed.mid(frame::kCipherOffset, 8), unsealed.mid(frame::kCipherOffset, 8));
      // The same hex key as the one sealing used, passed as a UTF-16 view.
      const TDecryptedFrame d = DecryptFrame(sealed, u"A1B2C3");
      ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
      // Only the span from kCipherOffset on is compared, the part that sealing enciphers.
      EXPECT_EQ(d.plain.mid(frame::kCipherOffset), unsealed.mid(frame::kCipherOffset));
    }
  }
}

TEST(UnitFrames, FieldsSitWhereTheReceiverReadsThem) {
  // Frame ID 0x0102 has two different non-zero bytes, so the check below also shows that the high
  // byte comes first.
  const QByteArray ping = PingFrame(0x1A2B, 0x0102);
  EXPECT_EQ(UnitIdFromBytes(QByteArrayView(ping).sliced(frame::kUnitIdOffset, 4)), 0x1A2B);
  EXPECT_EQ(ping.mid(frame::kFrameIdOffset, 2), QByteArray("\x01\x02", 2));

  // The 13 bytes after the account offset are the account followed by Digits(): "12AB" then "3",
  // "401", "02", "015".
  const QByteArray shortCid = CidEventFrame(5, 1, kWhen, "12AB", {'3', "401", "02", "015"});
  EXPECT_EQ(FrameTimeAt(shortCid, frame::kCidDateTimeOffset), kWhen);
  EXPECT_EQ(shortCid.mid(frame::kCidAccountOffset, 4 + 9), "12AB340102015");
  const QByteArray longCid = CidEventFrame(5, 1, kWhen, "1234ABCD", {'1', "130", "01", "003"});
  // The unsealed frame is one byte shorter than the length constant, which counts the byte that
  // sealing adds.
  EXPECT_EQ(longCid.size() + 1, frame::kCidEventLongLength);
  EXPECT_EQ(longCid.mid(frame::kCidAccountOffset, 8 + 9), "1234ABCD113001003");

  // A four-character account is stored zero-padded to eight ("00001234").
  const QByteArray sms = SmsEventFrame(1, kImei, kFirmware, "1234", {'6', "602", "00", "000"});
  EXPECT_EQ(sms.mid(frame::kSmsEventImeiOffset, 15), kImei);
  EXPECT_EQ(sms.mid(frame::kSmsEventAccountOffset, 8), "00001234");
  EXPECT_EQ(sms.mid(frame::kSmsEventCidOffset, 9), "660200000");
}

TEST(UnitFrames, CommandAnswerCarriesTheCommandsFrameIdAndUnit) {
  // The frame ID is overwritten with 0x12 0x34, so the copy in the answer cannot match a value
  // BuildGetPingFrame would have set anyway.
  QByteArray command = BuildGetPingFrame(0x00C3);
  command[frame::kFrameIdOffset] = 0x12;
  command[frame::kFrameIdOffset + 1] = 0x34;
  const QByteArray answer = CommandAnswerFrame(AddFrameCrc(command), false, kWhen);
  EXPECT_EQ(quint8(answer[0]), frame::from_unit::kAck);
  // The six bytes starting at the frame ID are copied unchanged from the command.
  EXPECT_EQ(answer.mid(frame::kFrameIdOffset, 6), command.mid(frame::kFrameIdOffset, 6));
  EXPECT_EQ(FrameTimeAt(answer, frame::kPayloadOffset), kWhen);
  // The nack is built from a command without a check byte; the answer is still produced.
  EXPECT_EQ(quint8(CommandAnswerFrame(command, true, kWhen)[0]), frame::from_unit::kNack);
}

TEST(UnitFrames, ReadsTheReceiversAckAndUnitNumberAnswer) {
  // The request goes out in plain with frame ID 0x0203, which the answer must echo.
  const QByteArray request = SealFrame(UnitNumberRequestFrame(0x0203, kImei), {});
  // The receiver's answer gets its check byte before the unit reads it; 0xBEEF is the new unit
  // number it assigns.
  const TReceiverFrame answer = ReadReceiverFrame(AddFrameCrc(BuildUnitNumberAnswerFrame(request, 0xBEEF)), {});
  EXPECT_TRUE(answer.crcOk);
  EXPECT_EQ(answer.type, frame::to_unit::kUnitNumberAnswer);
  EXPECT_EQ(answer.frameId, 0x0203);
  EXPECT_EQ(answer.newUnit, 0xBEEF);

  // The receiver answers from the decrypted frame, in plain.
  const QByteArray ping = SealFrame(PingFrame(0x42, 9), {});
  // The cipher passed says encrypted, yet the plain ack must still read back with the ping's frame
  // ID 9 and unit 0x42.
  const TReceiverFrame ack = ReadReceiverFrame(BuildAckFrame(ping, kWhen), {true, 1, QStringLiteral("B6E2")});
  EXPECT_EQ(ack.type, frame::to_unit::kAck);
  EXPECT_EQ(ack.frameId, 9);
  EXPECT_EQ(ack.unit, 0x42);

  QByteArray damaged = BuildAckFrame(ping, kWhen);
  // Flipping one bit of one byte must be enough to fail the check byte.
  damaged[5] = char(damaged[5] ^ 1);
  EXPECT_FALSE(ReadReceiverFrame(damaged, {}).crcOk);
}

TEST(UnitFrames, EncryptedCommandFromTheReceiverIsDecrypted) {
  // The receiver encrypts commands the same way a unit does: offsets 4.. under the frame ID as IV.
  const TUnitCipher cipher{true, 2, QStringLiteral("B6E2")};
  QByteArray command = BuildGetPingFrame(0x0777);
  // A non-zero second frame ID byte, so the IV is not left as BuildGetPingFrame set it.
  command[frame::kFrameIdOffset + 1] = 5;
  const TReceiverFrame f = ReadReceiverFrame(SealFrame(command, cipher), cipher);
  EXPECT_EQ(f.type, frame::to_unit::kGetPing);
  EXPECT_EQ(f.unit, 0x0777);
  EXPECT_EQ(f.plain.mid(frame::kCipherOffset), command.mid(frame::kCipherOffset));
}

TEST(UnitFrames, TcpStreamSplitsIntoAcksAndKeepsAPartialOne) {
  const QByteArray ack1 = BuildAckFrame(SealFrame(PingFrame(1, 1), {}), kWhen);
  const QByteArray ack2 = BuildAckFrame(SealFrame(PingFrame(1, 2), {}), kWhen);
  // Two whole acks followed by the first six bytes of a third.
  QByteArray stream = ack1 + ack2 + ack1.first(6);
  // TakeReceiverFrames removes the complete frames from the buffer it is given and leaves the
  // partial tail in it.
  EXPECT_EQ(TakeReceiverFrames(stream), (QList<QByteArray>{ack1, ack2}));
  EXPECT_EQ(stream, ack1.first(6));
  // Completing the partial ack and adding a get-ping command checks that a split frame joins up
  // and that two frame types mix in one stream.
  stream += ack1.mid(6) + AddFrameCrc(BuildGetPingFrame(3));
  EXPECT_EQ(TakeReceiverFrames(stream), (QList<QByteArray>{ack1, AddFrameCrc(BuildGetPingFrame(3))}));
  EXPECT_TRUE(stream.isEmpty());
}

TEST(UnitFrames, SimulatedCidEventTexts) {
  struct Case {
    const char* text;
    const char* digits;  // nullptr: refused
  };
  // Spaces are trimmed and short fields zero-padded ("2" to "02", "15" to "015"); a leading "E"
  // gives qualifier 1 and "r" gives 3. Refused: qualifier 2, a two-digit code, a three-digit
  // partition, a missing zone, and empty text.
  const Case cases[] = {{"1,130,01,003", "113001003"}, {" 3 , 401 , 2 , 15 ", "340102015"},
                        {"E130 01 003", "113001003"},  {"r401,02,005", "340102005"},
                        {"2,130,01,003", nullptr},     {"1,13,01,003", nullptr},
                        {"1,130,001,003", nullptr},    {"1,130,01", nullptr},
                        {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString error;
    const auto e = ParseSimulatedCidEvent(QString::fromLatin1(c.text), &error);
    if (c.digits) {
      ASSERT_TRUE(e.has_value());
      EXPECT_EQ(e->Digits(), c.digits);
    } else {
      EXPECT_FALSE(e.has_value());
      // Every refusal also fills the error text.
      EXPECT_FALSE(error.isEmpty());
    }
  }
}

}  // namespace
}  // namespace portiva::unitsim
