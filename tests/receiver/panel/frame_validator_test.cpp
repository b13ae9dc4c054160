#include "receiver/panel/frame_validator.h"

#include <gtest/gtest.h>

#include "common/byte_text.h"
#include "receiver/panel/frame_encryption.h"
#include "receiver/panel/vmpc_cipher.h"
#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

using namespace test;

int NoUnitByImei(const QString&) { return -1; }

TFrameVerdict Validate(const QByteArray& frame, const ImeiLookup& lookup = NoUnitByImei) {
  return ValidateFrame(frame, kKey, lookup);
}

// An encrypted frame as a unit sends it: marker 1, payload under the given mode, check byte.
QByteArray Encrypted(const QByteArray& plainWithoutCrc, int mode) {
  QByteArray head = plainWithoutCrc.left(4);
  head[1] = 1;
  return AddFrameCrc(head + DoEnc(mode, plainWithoutCrc.mid(4), head.mid(2, 2), DeHex(kKey)));
}

TEST(ValidateFrame, AcceptsAPlainPingForUnitFFFF) {
  const QByteArray ping = AddFrameCrc(QByteArray::fromHex("230000000F0F0F0F"));
  const TFrameVerdict v = Validate(ping);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.unit, 0xFFFF);
  EXPECT_EQ(v.plain, ping);
  EXPECT_EQ(v.mode, 0);
  EXPECT_TRUE(v.error.isEmpty());
}

TEST(ValidateFrame, AcceptsBothLengthsOfTheContactIdEvent) {
  EXPECT_TRUE(Validate(CidEvent(0x0012, "AB12")).valid);
  EXPECT_TRUE(Validate(CidEvent(0x0012, "AB12CD34")).valid);
}

struct Malformed {
  const char* name;
  QByteArray frame;
  const char* error;
};

QByteArray WithByte(QByteArray f, int offset, char value) {
  f[offset] = value;
  return f;
}

// Each frame also fails the steps after the one named, so the first failing step must decide.
TEST(ValidateFrame, RejectsMalformedFramesWithTheTextOfTheFirstFailingStep) {
  const QByteArray ping = Plain(0x23, 0xFFFF);
  const QByteArray zero(1, '\0');
  const Malformed cases[] = {
      {"empty", QByteArray(), "too short msg"},
      {"1 byte", zero, "too short msg"},
      {"2 bytes with a right check byte", AddFrameCrc("\x23"), "too short msg"},
      {"8 bytes with a right check byte", AddFrameCrc(ping.left(7)), "too short msg"},
      {"check byte changed", WithByte(AddFrameCrc(ping), 8, 0x55), "invalid crc"},
      {"wrong check byte and marker 2", WithByte(AddFrameCrc(WithByte(ping, 1, 2)), 8, 0), "invalid crc"},
      {"marker 2", AddFrameCrc(WithByte(ping, 1, 2)), "invalid EncryptionMarker=0x02"},
      {"marker AB on type 40", AddFrameCrc(WithByte(WithByte(ping, 1, char(0xAB)), 0, 0x40)),
       "invalid EncryptionMarker=0xAB"},
      {"plain ping with unit byte 10", AddFrameCrc(WithByte(ping, 5, 0x10)),
       "msg content validation FAILED!!"},
      {"plain GSM level 9, wrong size too", AddFrameCrc(Plain(0x25, 1, QByteArray::fromHex("0900"))),
       "msg content validation FAILED!!"},
      {"type 07, wrong size too", AddFrameCrc(WithByte(ping, 0, 0x07) + zero), "invalid FrameType=0x07"},
      {"type 40", AddFrameCrc(WithByte(ping, 0, 0x40)), "invalid FrameType=0x40"},
      {"type 38", AddFrameCrc(WithByte(ping, 0, 0x38)), "invalid FrameType=0x38"},
      {"type 00", AddFrameCrc(WithByte(ping, 0, 0x00)), "invalid FrameType=0x00"},
      // A CRC-8 over a frame and its own check byte is 0, so two frames in one read keep a right check byte.
      {"two pings in one read", AddFrameCrc(ping) + AddFrameCrc(ping), "invalid size of this FrameType"},
      {"ping of 10 bytes", AddFrameCrc(ping + zero), "invalid size of this FrameType"},
      {"time request of 10 bytes with unit byte 10", AddFrameCrc(WithByte(Plain(0x0A, 1), 5, 0x10) + zero),
       "invalid size of this FrameType"},
      {"contact ID event of 33 bytes", AddFrameCrc(CidEvent(1, "AB12CD34") + zero),
       "invalid size of this FrameType"},
      {"time request with unit byte 10", AddFrameCrc(WithByte(Plain(0x0A, 1), 5, 0x10)), "Invalid UnitID"},
      {"SMS event of an unknown IMEI", SmsEvent(kImeiBytes, "AB12CD34"), "Invalid UnitID"},
  };
  for (const Malformed& c : cases) {
    const TFrameVerdict v = Validate(c.frame);
    EXPECT_FALSE(v.valid) << c.name;
    EXPECT_EQ(v.error, QString::fromLatin1(c.error)) << c.name;
    EXPECT_EQ(v.plain, c.frame) << c.name;  // a plain frame comes back as received
    EXPECT_EQ(v.unit, -1) << c.name;
  }
}

TEST(ValidateFrame, RejectsAContactIdEventOfThirtyBytes) {
  // Cut inside its Contact ID digits, so the content check already refuses it.
  const QByteArray frame = AddFrameCrc(CidEvent(1, "AB12CD34").left(29));
  const TFrameVerdict v = Validate(frame);
  EXPECT_FALSE(v.valid);
  EXPECT_EQ(v.error, "msg content validation FAILED!!");
}

TEST(ValidateFrame, SmsEventTakesItsUnitFromTheUpperCasedImei) {
  QString asked;
  const ImeiLookup lookup = [&](const QString& imei) {
    asked = imei;
    return 0x0042;
  };
  const TFrameVerdict v = Validate(SmsEvent("35693803564380a", "AB12CD34"), lookup);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.unit, 0x0042);
  EXPECT_EQ(asked, "35693803564380A");
}

TEST(ValidateFrame, DecryptsFramesOfEitherModeAndReportsTheMode) {
  // Frames with a thorough content check: the keystreams of the two modes agree on many early bytes,
  // so a short frame of mode 2 may well decrypt validly under mode 1 (which is tried first).
  const QByteArray plains[] = {CidEvent(0x0005, "AB12CD34").chopped(1),
                               DeviceInfo(0x0005, 16, "Hub").chopped(1)};
  for (const QByteArray& plain : plains) {
    for (int mode : {1, 2}) {
      const TFrameVerdict v = Validate(Encrypted(plain, mode));
      ASSERT_TRUE(v.valid) << "type " << int(plain[0]) << " mode " << mode << ": " << v.error.toStdString();
      EXPECT_EQ(v.mode, mode) << "type " << int(plain[0]);
      EXPECT_EQ(v.unit, 0x0005);
      EXPECT_EQ(v.plain, WithByte(plain, 1, 1)) << "no check byte, marker kept";
    }
  }
}

TEST(ValidateFrame, ChecksTypeAndSizeOfADecryptedFrameAgainstTheReceivedOne) {
  // A decrypted frame is one byte shorter than received; the size check uses the received length.
  const TFrameVerdict ok = Validate(Encrypted(Plain(0x23, 1), 1));
  EXPECT_TRUE(ok.valid);
  EXPECT_EQ(ok.plain.size(), 8);
  const QByteArray longPing = Encrypted(Plain(0x23, 1) + QByteArray(1, '\0'), 1);
  const TFrameVerdict v = Validate(longPing);
  EXPECT_EQ(v.error, "invalid size of this FrameType");
  EXPECT_EQ(v.plain, longPing) << "after a successful decryption a failure returns the received frame";
}

TEST(ValidateFrame, FailedDecryptionGivesTheModeOneAttempt) {
  const QByteArray frame = AddFrameCrc(QByteArray::fromHex("2301BEEFFFFFFFFF"));
  const QByteArray attempt1 = frame.left(4) + DoEnc(1, frame.mid(4, 4), frame.mid(2, 2), DeHex(kKey));
  const QByteArray attempt2 = frame.left(4) + DoEnc(2, frame.mid(4, 4), frame.mid(2, 2), DeHex(kKey));
  ASSERT_FALSE(IsUnitIdBytes(attempt1.mid(4)));  // the fixture really decrypts to garbage
  ASSERT_FALSE(IsUnitIdBytes(attempt2.mid(4)));
  const TFrameVerdict v = Validate(frame);
  EXPECT_FALSE(v.valid);
  EXPECT_EQ(v.error, "decryption FAILED!!");
  EXPECT_EQ(v.plain, attempt1);
  EXPECT_EQ(v.mode, 1);
}

TEST(ValidateFrame, AKeyOfOddLengthRaisesOnlyForEncryptedFrames) {
  const QByteArray ping = Plain(0x23, 1);
  EXPECT_TRUE(ValidateFrame(AddFrameCrc(ping), u"B6E", NoUnitByImei).valid);
  try {
    ValidateFrame(Encrypted(ping, 1), u"B6E", NoUnitByImei);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ERR in DeHex: nelyginis str to DeHex ilgis");
  }
}

}  // namespace
}  // namespace portiva
