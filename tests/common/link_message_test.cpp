// The viewer link's message format: header checks, the fixed messages, registrations and data
// messages byte by byte, and the CRC coverage of short and long data messages.
#include <gtest/gtest.h>

#include "common/byte_text.h"
#include "common/crc32.h"
#include "common/link_format.h"
#include "common/msg_creator.h"
#include "common/sock_crc.h"
#include "tests/common/expect_message.h"

namespace portiva {
namespace {

// The header check depends only on the message length. 13, 17 and 22 are the lengths of the link
// test, the acknowledgement and the service command template below.
TEST(TSockCRC, HeaderChecksOfTheFixedLengths) {
  const TSockCRC crc;
  EXPECT_EQ(Hex(crc.HeaderCheck(13)), QStringLiteral("699C8296"));
  EXPECT_EQ(Hex(crc.HeaderCheck(17)), QStringLiteral("DF39A5E7"));
  EXPECT_EQ(Hex(crc.HeaderCheck(22)), QStringLiteral("23417463"));
}

TEST(TSockCRC, CheckHeaderNeedsTwelveBytesAndTheRightCheck) {
  const TSockCRC crc;
  // CheckHeader reads twelve bytes: the length, its complement and the check, so a changed last
  // check byte fails.
  const QByteArray header = link::LinkTestMessage().first(12);
  EXPECT_TRUE(crc.CheckHeader(header));
  EXPECT_FALSE(crc.CheckHeader(header.first(11)));
  QByteArray tampered = header;
  tampered[11] = char(tampered[11] ^ 1);
  EXPECT_FALSE(crc.CheckHeader(tampered));
}

TEST(LinkFormat, FixedMessagesAreTheDocumentedBytes) {
  // Each header is the length as four big-endian bytes, its bitwise complement (0x0D gives
  // FFFFFFF2), the header check for that length and one type byte. The 17-byte acknowledgement is
  // its 13-byte header followed by the four CRC bytes it answers.
  EXPECT_EQ(Hex(link::AckHeader()), QStringLiteral("00000011FFFFFFEEDF39A5E702"));
  EXPECT_EQ(Hex(link::LinkTestMessage()), QStringLiteral("0000000DFFFFFFF2699C829603"));
  EXPECT_EQ(Hex(link::ServiceCmdTemplate()), QStringLiteral("00000016FFFFFFE92341746304") + QString(18, u'0'));
}

TEST(TMsgCreator, PlainRegistrationLayout) {
  const TMsgCreator creator("Viewer1");
  const QByteArray reg = creator.RegistrationMessage();
  // A plain registration is 13 header bytes, the name zero-padded to 20 bytes, then four CRC bytes
  // over everything before them: 13 + 20 + 4 = 37.
  ASSERT_EQ(reg.size(), 37);
  EXPECT_EQ(Hex(reg.first(13)), QStringLiteral("00000025FFFFFFDA") + Hex(TSockCRC().HeaderCheck(37)) + "01");
  EXPECT_EQ(reg.sliced(13, 20), QByteArray("Viewer1") + QByteArray(13, '\0'));
  EXPECT_TRUE(TCRC32().CheckCRC32(reg));
}

TEST(TMsgCreator, AuthenticatedRegistrationCarriesLoginAndPassword) {
  const TMsgCreator creator("Viewer1", "operator1", "pa ss");
  const QByteArray reg = creator.RegistrationMessage();
  // Login and password each take a zero-padded ten-byte field after the name: 13 + 20 + 10 + 10 +
  // 4 = 57.
  ASSERT_EQ(reg.size(), 57);
  EXPECT_EQ(quint8(reg[3]), 57);
  EXPECT_EQ(reg.sliced(33, 10), QByteArray("operator1") + QByteArray(1, '\0'));
  EXPECT_EQ(reg.sliced(43, 10), QByteArray("pa ss") + QByteArray(5, '\0'));
  EXPECT_TRUE(TCRC32().CheckCRC32(reg));
}

TEST(TMsgCreator, OverlongCredentialsAreCutToTheirFields) {
  const QByteArray reg = TMsgCreator("V", "login67890XYZ", "password90XYZ").RegistrationMessage();
  ASSERT_EQ(reg.size(), 57);
  // Ten bytes fill the field exactly, with no terminating zero.
  EXPECT_EQ(reg.sliced(33, 10), QByteArray("login67890"));
  EXPECT_EQ(reg.sliced(43, 10), QByteArray("password90"));
  EXPECT_TRUE(TCRC32().CheckCRC32(reg));
}

TEST(TMsgCreator, SetSenderKeepsTheRegistrationForm) {
  TMsgCreator plain("first-name-20-bytes!");
  plain.SetSender("B");
  EXPECT_EQ(plain.RegistrationMessage().sliced(13, 20), QByteArray("B") + QByteArray(19, '\0'));
  // SetSender changes the name in data messages as well as in registrations.
  EXPECT_EQ(plain.CreateDataMsg("Srv", 1, "")->Data().sliced(13, 20), QByteArray("B") + QByteArray(19, '\0'));

  TMsgCreator withLogin("A", "op", "pw");
  withLogin.SetSender("B");
  EXPECT_EQ(withLogin.RegistrationMessage().size(), 57);
  EXPECT_EQ(withLogin.RegistrationMessage().sliced(33, 2), QByteArray("op"));
}

TEST(TMsgCreator, NamesOutsideOneToTwentyBytesAreRefused) {
  const std::string badSender = "Err in TMsgCreator.Create: bad MsgSender Length";
  // The constructor and SetSender both refuse a sender name outside 1 to 20 bytes.
  ExpectThrowsMessage([] { TMsgCreator c(""); }, badSender);
  ExpectThrowsMessage([] { TMsgCreator c(QByteArray(21, 'x')); }, badSender);
  ExpectThrowsMessage([] { TMsgCreator("a").SetSender(""); }, badSender);
  EXPECT_NO_THROW(TMsgCreator c(QByteArray(20, 'x')));

  const TMsgCreator creator("Srv");
  ExpectThrowsMessage([&] { creator.CreateDataMsg("", 1, "x"); },
                      "Err in TMsgCreator.CreateDataMsg: bad msgRecipient length, =");
  ExpectThrowsMessage([&] { creator.CreateDataMsg("123456789012345678901", 1, "x"); },
                      "Err in TMsgCreator.CreateDataMsg: bad msgRecipient length, =123456789012345678901");
}

TEST(TMsgCreator, DataMessageLayout) {
  const TMsgCreator creator("Srv");
  const auto stream = creator.CreateDataMsg("Viewer1", 110, QByteArray("\x00\x01\xFF", 3));
  // CreateDataMsg returns a stream positioned at its start.
  EXPECT_EQ(stream->Position(), 0);
  const QByteArray m = stream->Data();
  // A data message is the 13-byte header, sender and recipient in 20-byte fields, the command byte
  // at offset 53, the data and four CRC bytes: 13 + 20 + 20 + 1 + 3 + 4 = 61.
  ASSERT_EQ(m.size(), 61);
  EXPECT_EQ(Hex(m.first(13)), QStringLiteral("0000003DFFFFFFC2") + Hex(TSockCRC().HeaderCheck(61)) + "00");
  EXPECT_EQ(m.sliced(13, 20), QByteArray("Srv") + QByteArray(17, '\0'));
  EXPECT_EQ(m.sliced(33, 20), QByteArray("Viewer1") + QByteArray(13, '\0'));
  EXPECT_EQ(quint8(m[53]), 110);
  EXPECT_EQ(m.sliced(54, 3), QByteArray("\x00\x01\xFF", 3));
  EXPECT_TRUE(TCRC32().CheckCRC32(m));
}

// Up to 40 data bytes the CRC covers everything; from 41 on only the header, the first 20 and the
// last 20 data bytes.
TEST(TMsgCreator, CrcCoverageSwitchesAbove40DataBytes) {
  const TMsgCreator creator("Srv");
  const TCRC32 crc;
  for (int n : {0, 40}) {
    const QByteArray m = creator.CreateDataMsg("V", 1, QByteArray(n, 'd'))->Data();
    // The framing takes 58 bytes: 54 before the data and 4 after it.
    EXPECT_EQ(m.size(), 58 + n);
    EXPECT_TRUE(crc.CheckCRC32(m)) << n;
  }
  for (int n : {41, 142}) {
    QByteArray data(n, 'd');
    data[20] = 'M';  // in the unprotected middle
    const QByteArray m = creator.CreateDataMsg("V", 1, data)->Data();
    EXPECT_FALSE(crc.CheckCRC32(m)) << n;
    // The covered part is the first 74 bytes (54 before the data plus 20 data bytes) joined with
    // the last 24 (20 data bytes plus the CRC).
    EXPECT_TRUE(crc.CheckCRC32(m.first(74) + m.last(24))) << n;
  }
}

}  // namespace
}  // namespace portiva
