/*
 * Tests outgoing encryption and cipher memory together with ValidateFrame. They cover the frame ID
 * advancing and wrapping, the choice between cipher modes 1 and 2 from the firmware and the last
 * frame's mode, and round trips through validation. They also cover dropping encryption when a
 * plain frame arrives, plain acknowledgements, and a bad key that leaves the frame plain with an
 * error. Outgoing gives the bytes a unit would get, and Decrypted reads them back under a chosen
 * mode.
 */
#include "receiver/panel/frame_encryption.h"

#include <gtest/gtest.h>

#include "common/byte_text.h"
#include "common/command_frame_builder.h"
#include "receiver/panel/frame_builder.h"
#include "receiver/panel/frame_validator.h"
#include "receiver/panel/vmpc_cipher.h"
#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

using namespace test;

// IMEI lookup given to ValidateFrame that finds no unit for any IMEI.
int NoUnitByImei(const QString&) { return -1; }

// What a unit would receive: EncryptIfNeed, then the check byte.
QByteArray Outgoing(TUnitStruct& unit, const QByteArray& built, bool advance) {
  // Every caller here expects success; only the odd-key test calls EncryptIfNeed itself to see the
  // error.
  const TOutgoingFrame out = EncryptIfNeed(unit, built, advance, kKey);
  EXPECT_TRUE(out.error.isEmpty());
  return AddFrameCrc(out.frame);
}

TEST(EncryptIfNeed, PlainUnitGetsAPlainFrameWithItsFrameId) {
  TUnitStruct unit;
  unit.frameId = 0x01FF;
  const QByteArray frame = Outgoing(unit, BuildGetPingFrame(0x0012), true);
  EXPECT_EQ(unit.frameId, 0x0200);
  // Frame ID 0x01FF advances to 0x0200, and the frame carries the advanced value in bytes 2..3;
  // marker 00 marks it plain.
  EXPECT_EQ(frame.left(8).toHex().toUpper(), "2400020002010000");
}

TEST(EncryptIfNeed, FrameIdWrapsAndIsKeptWithoutAdvance) {
  TUnitStruct unit;
  unit.frameId = 0xFFFF;
  EXPECT_EQ(Outgoing(unit, BuildGetPingFrame(1), true).mid(2, 2).toHex(), "0000");
  // 0xFFFF advanced wraps to 0000; without advance the current ID 0 is sent again and left as it
  // is.
  EXPECT_EQ(Outgoing(unit, BuildGetPingFrame(1), false).mid(2, 2).toHex(), "0000");
  EXPECT_EQ(unit.frameId, 0);
}

// The payload of an outgoing frame, decrypted under a mode.
QByteArray Decrypted(const QByteArray& sent, int mode) {
  // Bytes 4 up to the check byte are decrypted; bytes 2..3, the frame ID, go to DoEnc with the
  // hex-decoded key.
  return DoEnc(mode, sent.mid(4, sent.size() - 5), sent.mid(2, 2), DeHex(kKey));
}

TEST(EncryptIfNeed, ChoosesTheModeByFirmwareAndByTheLastFrame) {
  struct ModeCase {
    const char* name;
    QByteArray firmwareRaw;
    QString firmwareText;
    quint8 lastMode;
    int expectedMode;
  };
  // Firmware 1.4.2 and 1.5.12 get mode 2 even after a mode-1 frame, other known firmware gets mode
  // 1 even after mode 2, and unknown firmware follows the last frame's mode.
  const ModeCase cases[] = {
      {"firmware 1.4.2", QByteArray::fromHex("010402"), "1.4.2", 1, 2},
      {"firmware 1.5.12", QByteArray::fromHex("01050C"), "1.5.12", 1, 2},
      {"other firmware, last frame mode 2", QByteArray::fromHex("010600"), "1.6.0", 2, 1},
      {"firmware never received, last frame mode 2", {}, {}, 2, 2},
      {"firmware never received, last frame mode 1", {}, {}, 1, 1},
  };
  // A long frame, so that the keystreams of the two modes surely differ somewhere in it.
  const QByteArray built = BuildChangeUnitIdFrame(0x0012, QString::fromLatin1(kImeiBytes), 0x0034);
  for (const ModeCase& c : cases) {
    TUnitStruct unit;
    unit.encrypted = 1;
    unit.cipherMode = c.lastMode;
    unit.firmwareRaw = c.firmwareRaw;
    unit.firmwareText = c.firmwareText;
    unit.frameId = 0x0101;
    const QByteArray sent = Outgoing(unit, built, true);
    // Type 0x2B, marker 01, and frame ID 0x0101 advanced to 0x0102.
    EXPECT_EQ(sent.mid(0, 4).toHex(), "2b010102") << c.name;
    EXPECT_EQ(Decrypted(sent, c.expectedMode), built.mid(4)) << c.name;
    // 3 - mode is the other mode (1 and 2 swap), which must not decrypt the frame, so the test
    // really tells the modes apart.
    EXPECT_NE(Decrypted(sent, 3 - c.expectedMode), built.mid(4)) << c.name;
  }
}

TEST(EncryptIfNeed, RoundTripsThroughValidationInBothModes) {
  const QByteArray plains[] = {CidEvent(0x0012, "AB12").chopped(1), DeviceInfo(0x0012, 7, "Hub").chopped(1),
                               Plain(0x23, 0x0012)};
  for (const QByteArray& plain : plains) {
    for (quint8 mode : {1, 2}) {
      if (plain[0] == 0x23 && mode == 2) continue;  // too short to tell the modes apart
      TUnitStruct unit;
      unit.encrypted = 1;
      unit.cipherMode = mode;  // firmware never received: the last frame's mode is used
      // 0x7FFF advances to 0x8000, which is the frame ID the check below expects in the validated
      // plain frame.
      unit.frameId = 0x7FFF;
      const TFrameVerdict v = ValidateFrame(Outgoing(unit, plain, true), kKey, NoUnitByImei);
      ASSERT_TRUE(v.valid) << "type " << int(plain[0]) << " mode " << int(mode) << ": "
                           << v.error.toStdString();
      EXPECT_EQ(v.mode, mode);
      EXPECT_EQ(v.unit, 0x0012);
      EXPECT_EQ(v.plain.mid(2, 2).toHex(), "8000");
      EXPECT_EQ(v.plain.mid(4), plain.mid(4));
    }
  }
}

TEST(EncryptIfNeed, RepliesToAModeTwoUnitInModeTwoWhileItsFirmwareIsUnknown) {
  TUnitStruct device;  // stands in for the unit's own encryption
  device.encrypted = 1;
  device.cipherMode = 2;
  device.frameId = 0x0A0B;
  // Without advance the frame goes out with ID 0x0A0B as set.
  const QByteArray received = Outgoing(device, CidEvent(7, "AB12CD34").chopped(1), false);
  const TFrameVerdict v = ValidateFrame(received, kKey, NoUnitByImei);
  ASSERT_TRUE(v.valid);
  ASSERT_EQ(v.mode, 2);

  TUnitStruct record;  // a new unit: firmware never received
  // The record takes encryption, mode 2 and the frame ID 0x0A0B from the received frame, so the
  // next advanced send carries 0x0A0C.
  RememberFrameCipher(record, v.plain, v.mode);
  EXPECT_EQ(record.encrypted, 1);
  EXPECT_EQ(record.cipherMode, 2);
  EXPECT_EQ(record.frameId, 0x0A0B);
  const QByteArray built = BuildChangeUnitIdFrame(7, QString::fromLatin1(kImeiBytes), 8);
  const QByteArray sent = Outgoing(record, built, true);
  EXPECT_EQ(sent.mid(0, 4).toHex(), "2b010a0c");
  EXPECT_EQ(Decrypted(sent, 2), built.mid(4));

  // A firmware that becomes known outranks the remembered mode 2 and brings back mode 1.
  record.firmwareRaw = QByteArray::fromHex("010600");  // once the firmware is known, mode 1 again
  record.firmwareText = QStringLiteral("1.6.0");
  EXPECT_EQ(Decrypted(Outgoing(record, built, true), 1), built.mid(4));
}

TEST(EncryptIfNeed, ForgetsEncryptionWhenTheUnitSendsPlainAgain) {
  TUnitStruct record;
  record.encrypted = 1;
  record.cipherMode = 2;
  // Mode 0 for a plain frame with ID 0x0304 clears encryption and mode; the next send without
  // advance carries 0304 with marker 00.
  RememberFrameCipher(record, AddFrameCrc(Plain(0x23, 7, {}, 0x0304)), 0);
  EXPECT_EQ(record.encrypted, 0);
  EXPECT_EQ(record.cipherMode, 0);
  EXPECT_EQ(Outgoing(record, BuildGetPingFrame(7), false).left(8).toHex(), "2400030407000000");
}

TEST(EncryptIfNeed, AckToAnEncryptingUnitIsPlainAndEchoesTheFrameId) {
  TUnitStruct sender;
  sender.encrypted = 1;
  sender.frameId = 0x0102;
  const QByteArray received = Outgoing(sender, Plain(0x23, 0x0005, {}, 0x0102), false);
  const TFrameVerdict v = ValidateFrame(received, kKey, NoUnitByImei);
  ASSERT_TRUE(v.valid);
  const QByteArray ack = BuildAckFrame(v.plain, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  // ACK built from the validated plain frame: marker 00, the echoed ID 0102, then unit 0005's
  // bytes.
  EXPECT_EQ(ack.left(8).toHex().toUpper(), "0100010205000000");
}

TEST(EncryptIfNeed, KeyOfOddLengthSendsTheFramePlainAndReportsTheError) {
  TUnitStruct unit;
  unit.encrypted = 1;
  // The three-character key cannot be hex-decoded, so the error from DeHex is returned; the frame
  // stays plain with marker 00, and its ID is still advanced from 0 to 0001.
  const TOutgoingFrame out = EncryptIfNeed(unit, BuildGetPingFrame(1), true, u"B6E");
  EXPECT_EQ(out.error, "ERR in DeHex: nelyginis str to DeHex ilgis");
  EXPECT_EQ(out.frame.toHex().toUpper(), "2400000101000000");
}

}  // namespace
}  // namespace portiva
