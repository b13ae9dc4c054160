// ProcessRecMsg over real loopback sockets and a real database file: the record and its file
// bytes, the automatic device-information request, unit numbering from unit 0000, redirection by
// account, log modes, parse errors and encrypted units.
#include "tests/receiver/panel/interpreter_fixture.h"

#include "common/command_frame_builder.h"
#include "common/ip_text.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/registry/all_devices.h"

namespace portiva::test {
namespace {

const QByteArray kOtherImei = "356938035643817";

// The default frame ID 0x0102 is 258, the "[FrameID=258]" in the log lines below. The
// device-information request answering it carries 0x0103, which is 259.
QByteArray Ping(int unit, quint16 frameId = 0x0102) { return AddFrameCrc(Plain(0x23, unit, {}, frameId)); }
QByteArray PingWithIdentity(int unit, const QByteArray& imei) {
  return AddFrameCrc(Plain(0x22, unit, imei + QByteArray::fromHex("010203")));
}
// Type 0x20 from unit 0000 with the IMEI as payload. The receiver answers it with a 24-byte type
// 0x21 frame.
QByteArray UnitNumberRequest(const QByteArray& imei) {
  return AddFrameCrc(Plain(0x20, 0, imei));
}

// The record with its last-test-time field blanked, to compare everything else.
QByteArray WithoutTestTime(QByteArray record) {
  // The record is taken by value, so blanking its 4 test-time bytes leaves the caller's copy as it
  // was.
  return record.replace(dbfield::kLastTestTime, 4, QByteArray(4, '\0'));
}

TEST_F(InterpreterTest, FirstFrameOfANewUnitMakesItInUseAndLaterFramesRewriteOnlyTheTestTime) {
  Start();
  const QByteArray ack = ExchangeUdp(Ping(0x0005));
  // A 15-byte acknowledgement of type 0x01. Over UDP nothing follows it, unlike the TCP case in
  // the next test.
  ASSERT_EQ(ack.size(), 15);
  EXPECT_EQ(quint8(ack[0]), 0x01);
  EXPECT_TRUE(NoMoreUdp()) << "no device-information request over UDP";

  EXPECT_TRUE(Logged(QStringLiteral("[Unit 0005] FIRST MSG")));
  // With FullLog off the type line carries the receive text as its prefix. "9 b." is the ping's
  // length with its check byte.
  EXPECT_TRUE(Logged(QStringLiteral("Receive from UDP 127.0.0.1:%1 (9 b.): [Unit 0005] [Account ] [FrameID=258] [Ping]")
                         .arg(udp_.localPort())));
  EXPECT_EQ(Unit(5).inUse, 1);
  EXPECT_TRUE(core().allDevices().Contains(5));
  // The first frame raises the devices-changed flag. Taking it clears it, and the second ping at
  // the end must not raise it again.
  EXPECT_TRUE(core().status().TakeDevicesChanged());
  const QByteArray first = StoredRecord(5);
  EXPECT_EQ(first[dbfield::kInUse], 1);
  EXPECT_EQ(first.mid(dbfield::kFirstMsgTime, 4), DbTimeBytes(kStart));
  EXPECT_EQ(first.mid(dbfield::kLastTestTime, 4), DbTimeBytes(kStart));
  EXPECT_EQ(first[dbfield::kChannel], char(kChannelUdp));
  // The address field is 6 bytes: the IPv4 address as 4 bytes, then the sender's UDP port as 2.
  EXPECT_EQ(first.mid(dbfield::kAddress, 6), DbU32Bytes(IPToInt("127.0.0.1")) + DbU16Bytes(udp_.localPort()));

  // Five seconds on the manual clock make the second ping's test time kStart+5s, so the two
  // records differ only in that field.
  clock_.advanceMs(5000);
  ExchangeUdp(Ping(0x0005, 0x0103));
  const QByteArray second = StoredRecord(5);
  EXPECT_EQ(second.mid(dbfield::kLastTestTime, 4), DbTimeBytes(kStart.addSecs(5)));
  EXPECT_EQ(WithoutTestTime(second), WithoutTestTime(first));
  EXPECT_EQ(lines_.count(QStringLiteral("[Unit 0005] FIRST MSG")), 1);
  EXPECT_FALSE(core().status().TakeDevicesChanged());
}

TEST_F(InterpreterTest, PingOverTcpAsFirstFrameAsksForDeviceInformationOnce) {
  Start();
  auto unit = ConnectTcp();
  SendTcp(*unit, Ping(0x0006));
  EXPECT_EQ(quint8(unit->Take(15)[0]), 0x01);
  const QByteArray request = unit->Take(9);
  ASSERT_EQ(request.size(), 9);
  // The request is type 0x31 to unit 0006 with frame ID 0x0103, i.e. 259 as logged below.
  EXPECT_EQ(request, AddFrameCrc(Plain(0x31, 0x0006, {}, 0x0103)));  // the next frame ID after the ping's
  EXPECT_EQ(Unit(6).autoInfoRequest, 1);
  EXPECT_EQ(core().status().SentCommands(), 1);
  EXPECT_TRUE(Logged(QStringLiteral("[Unit 0006] Send Cmd <Get Device Info> ( - 127.0.0.1:%1) [Frame ID: 259]")
                         .arg(unit->socket.localPort())));

  SendTcp(*unit, Ping(0x0006, 0x0104));
  EXPECT_EQ(quint8(unit->Take(15)[0]), 0x01);
  // Waiting 100 ms for a single byte proves no second request follows the later ping.
  EXPECT_TRUE(unit->Take(1, 100).isEmpty()) << "only the first frame asks";
}

// A connection that ends names the unit whose frames it carried while it is still that unit's
// connection, and leaves the record without it; one that carried no frame, or whose unit has moved
// to another connection, names none.
TEST_F(InterpreterTest, AnEndedConnectionIsLoggedWithTheUnitItStillServes) {
  Start();
  auto six = ConnectTcp();
  SendTcp(*six, Ping(0x0006));
  auto silent = ConnectTcp();
  auto left = ConnectTcp();
  SendTcp(*left, Ping(0x0007));
  const quint16 leftPort = left->socket.localPort();
  auto seven = ConnectTcp();
  // Unit 0007 now speaks on a new connection, so the receiver closes `left`. Waiting for its
  // disconnect line keeps that closure from mixing with the cases below.
  SendTcp(*seven, Ping(0x0007, 0x0104));  // unit 7 moves; the receiver closes its old connection
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Logged(QStringLiteral("TCP Disconnected from 127.0.0.1:%1").arg(leftPort)); }, 3000))
      << AllLines().toStdString();

  struct Case {
    TcpUnit& unit;
    QString line;
  };
  // `six` still serves unit 0006, `silent` never carried a frame, and `seven` is unit 0007's
  // current connection.
  const Case cases[] = {{*six, QStringLiteral("[Unit 0006] TCP Disconnected from 127.0.0.1:%1")},
                        {*silent, QStringLiteral("TCP Disconnected from 127.0.0.1:%1")},
                        {*seven, QStringLiteral("[Unit 0007] TCP Disconnected from 127.0.0.1:%1")}};
  for (const Case& c : cases) {
    const QString line = c.line.arg(c.unit.socket.localPort());
    // The unit side ends each connection. The receiver must then log the line naming the unit it
    // still serves, or no unit.
    c.unit.socket.disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Logged(line); }, 3000)) << line.toStdString();
  }
  EXPECT_TRUE(Unit(6).connection.isNull());
  EXPECT_TRUE(Unit(7).connection.isNull());
}

// Units 0001 and 0002 are taken first, so the lowest free number handed out must be 0003.
TEST_F(InterpreterTest, UnitNumberRequestFromUnitZeroGetsTheLowestFreeIdAndItsConnectionIsClosed) {
  Start();
  ExchangeUdp(Ping(0x0001));
  ExchangeUdp(Ping(0x0002));
  auto unit = ConnectTcp();
  SendTcp(*unit, UnitNumberRequest(kImeiBytes));
  // The answer is 24 bytes: 4 head bytes, the 15-byte IMEI at 4, the new ID at 19, then the check
  // byte at 23.
  const QByteArray answer = unit->Take(24);
  ASSERT_EQ(answer.size(), 24);
  EXPECT_EQ(quint8(answer[0]), 0x21);
  EXPECT_EQ(answer.mid(4, 15), kImeiBytes);
  EXPECT_EQ(answer.mid(19, 4), UnitIdToBytes(0x0003));
  EXPECT_TRUE(CheckFrameCrc(answer));
  EXPECT_TRUE(unit->WaitClosed());
  EXPECT_TRUE(Logged(QStringLiteral("Found First Free UnitNr: 0003")));
  EXPECT_TRUE(Logged(QStringLiteral("Send New UnitNr=\"0003\"  (0x%1)").arg(Hex(answer))));
  EXPECT_EQ(Unit(3).reserved, 1);
  EXPECT_EQ(Unit(3).imei, QString::fromLatin1(kImeiBytes));
  // The reservation lives only in memory: unit 3's stored record stays all zeros.
  EXPECT_EQ(StoredRecord(3), QByteArray(kDbRecordSize, '\0')) << "a reservation is never stored";

  // The unit comes back under its new number: the reservation becomes a unit with its IMEI stored.
  auto renumbered = ConnectTcp();
  // Returning under 0003 with the same IMEI turns the reservation into a unit in use and writes
  // its IMEI to the file.
  SendTcp(*renumbered, PingWithIdentity(0x0003, kImeiBytes));
  EXPECT_EQ(Unit(3).inUse, 1);
  EXPECT_EQ(Unit(3).reserved, 0);
  EXPECT_EQ(StoredRecord(3).mid(dbfield::kImei, 8), DbImeiBytes(QString::fromLatin1(kImeiBytes)));
  EXPECT_TRUE(Logged(QStringLiteral("[Unit 0003] Updated IMEI to [%1]").arg(QString::fromLatin1(kImeiBytes))));
}

TEST_F(InterpreterTest, PingWithIdentityFromUnitZeroWithANewImeiGetsAChangeUnitIdFrame) {
  Start();
  // Only unit 0001 is taken, so the device is offered 0002.
  ExchangeUdp(Ping(0x0001));
  auto unit = ConnectTcp();
  SendTcp(*unit, PingWithIdentity(0x0000, kImeiBytes));
  EXPECT_EQ(quint8(unit->Take(15)[0]), 0x01);
  const QByteArray change = unit->Take(28);
  ASSERT_EQ(change.size(), 28);
  // Bytes 2 and 3, the frame ID, are overwritten with 0102 before the check byte is added.
  // Everything else must match the builder's frame for unit 0000, this IMEI and new ID 0002.
  EXPECT_EQ(change, AddFrameCrc(BuildChangeUnitIdFrame(0, QString::fromLatin1(kImeiBytes), 0x0002).replace(2, 2, "\x01\x02")));
  EXPECT_TRUE(unit->WaitClosed());
  EXPECT_TRUE(Unit(0).connection.isNull());
  // Unit 0000 never becomes a unit in use; only number 0002 is reserved for the device.
  EXPECT_EQ(Unit(0).inUse, 0);
  EXPECT_EQ(Unit(2).reserved, 1);
}

TEST_F(InterpreterTest, PingWithIdentityFromUnitZeroOfAKnownImeiIsTakenAsThatUnit) {
  Start();
  // Unit 0012 first becomes known over UDP with this IMEI, so the later frame from 0000 can be
  // matched to it.
  ExchangeUdp(PingWithIdentity(0x0012, kImeiBytes));
  clock_.advanceMs(60'000);
  auto device = ConnectTcp();
  SendTcp(*device, PingWithIdentity(0x0000, kImeiBytes));
  const QByteArray ack = device->Take(15);
  EXPECT_EQ(ack.mid(4, 4), UnitIdToBytes(0));  // the ACK echoes what the frame carried
  const QByteArray change = device->Take(28);
  ASSERT_EQ(change.size(), 28);
  EXPECT_EQ(quint8(change[0]), 0x2B);
  // The 28-byte type 0x2B frame holds the sender's ID at 4, the IMEI at 8 and the ID to take at
  // 23.
  EXPECT_EQ(change.mid(4, 4), UnitIdToBytes(0x0000));
  EXPECT_EQ(change.mid(8, 15), kImeiBytes);
  EXPECT_EQ(change.mid(23, 4), UnitIdToBytes(0x0012));

  EXPECT_EQ(Unit(0x12).channel, kChannelTcp);
  // The frame counts for unit 0012: its channel moves to TCP and its test time becomes kStart+60s.
  EXPECT_EQ(Unit(0x12).lastTestTime, kStart.addSecs(60));
  EXPECT_EQ(Unit(0).inUse, 0);
  EXPECT_TRUE(Logged(QStringLiteral("Got Unit [0000]. Searching by imei [%1] or account [] in DB.")
                         .arg(QString::fromLatin1(kImeiBytes))));
  EXPECT_TRUE(important_.contains(QStringLiteral("Updating UnitID on Device: 0012")));
  EXPECT_TRUE(important_.contains(QStringLiteral("[Unit 0012] [Account ] Changed TrProto: [UDP] -> [TCP]")));
}

TEST_F(InterpreterTest, PingFromUnitZeroOverTcpAsksForDeviceInformationAndIsLetGo) {
  Start();
  auto device = ConnectTcp();
  const quint16 port = device->socket.localPort();
  SendTcp(*device, Ping(0x0000));
  EXPECT_EQ(quint8(device->Take(15)[0]), 0x01);
  // Even unit 0000 is asked for device information, with the next frame ID 259, before its
  // connection is closed.
  EXPECT_EQ(device->Take(9), AddFrameCrc(Plain(0x31, 0x0000, {}, 0x0103)));
  EXPECT_TRUE(device->WaitClosed());
  EXPECT_TRUE(Logged(QStringLiteral("Unit [0000] do not append to \"AllDevices\" List")));
  EXPECT_TRUE(Logged(QStringLiteral("[Unit 0000] Close tcp socket [127.0.0.1:%1]").arg(port)));
  EXPECT_EQ(Unit(0).inUse, 0);
  EXPECT_FALSE(core().allDevices().Contains(0));
  // Nothing about unit 0000 reaches the file.
  EXPECT_EQ(StoredRecord(0), QByteArray(kDbRecordSize, '\0'));
}

TEST_F(InterpreterTest, FullLogGivesAReceiveLineOfItsOwnOtherwiseThePrefix) {
  Start();
  const QString receive = QStringLiteral("Receive from UDP 127.0.0.1:%1 (9 b.): ").arg(udp_.localPort());
  const QString typeLine = QStringLiteral("[Unit 0005] [Account ] [FrameID=258] [Ping]");
  const QByteArray ping = Ping(0x0005);

  ExchangeUdp(ping);
  EXPECT_TRUE(Logged(receive + typeLine));
  EXPECT_FALSE(Logged(typeLine));

  // FullLog is switched on at run time through the core's settings, with no restart.
  core().settings().FullLog = true;
  lines_.clear();
  const QByteArray ack = ExchangeUdp(ping);
  // With FullLog on the receive line stands alone and shows the frame as hex, and the type line
  // loses its prefix.
  EXPECT_TRUE(Logged(receive + QStringLiteral("0x") + Hex(ping)));
  EXPECT_TRUE(Logged(typeLine));
  EXPECT_TRUE(Logged(QStringLiteral("[Unit 0005] Send ACK: %1").arg(Hex(ack))));
}

TEST_F(InterpreterTest, SmsFrameThatFailsValidationIsLoggedAndNotAnswered) {
  Start();
  QByteArray frame = Ping(0x0005);
  // Flipping the lowest bit of the check byte makes validation stop at "invalid crc".
  frame[frame.size() - 1] = char(frame.back() ^ 0x01);
  SendSms(frame);
  // The important memo names the sender and the frame length, 9, and gives the whole frame as hex.
  EXPECT_TRUE(important_.contains(QStringLiteral("Parse Error!! [ErrTxt=invalid crc] Msg from SMS +37060000001 (9:) 0x%1")
                                      .arg(Hex(frame))));
  EXPECT_TRUE(NoMoreUdp());
  // A rejected frame leaves the unit's channel unknown and its record unwritten.
  EXPECT_EQ(Unit(5).channel, kChannelUnknown);
  EXPECT_EQ(StoredRecord(5), QByteArray(kDbRecordSize, '\0'));
}

TEST_F(InterpreterTest, EncryptedUnitsAreAnsweredInTheModeThatDecryptedTheirFrame) {
  Start();
  // FullLog is on so that the decrypted frame gets its own log line.
  core().settings().FullLog = true;
  const QByteArray request = Plain(0x0A, 0x0007, {}, 0x0A0B);
  const QByteArray answer = ExchangeUdp(Encrypted(request, 1));
  // The 11-byte time answer has 4 head bytes, 6 encrypted time bytes and a check byte, with marker
  // 1.
  ASSERT_EQ(answer.size(), 11);
  EXPECT_EQ(quint8(answer[0]), 0x0B);
  EXPECT_EQ(quint8(answer[1]), 1);
  EXPECT_EQ(answer.mid(2, 2), QByteArray::fromHex("0A0B"));  // the request's frame ID, not advanced
  EXPECT_TRUE(CheckFrameCrc(answer));
  // Running DoEnc over the encrypted 6 bytes with the same mode, frame ID and key gives the plain
  // time bytes back.
  EXPECT_EQ(DoEnc(1, answer.mid(4, 6), answer.mid(2, 2), DeHex(kKey)), kTimeBytes);
  QByteArray decrypted = request;
  decrypted[1] = 1;  // the marker stays as received
  // The decrypted frame is 8 bytes because its check byte is gone.
  EXPECT_TRUE(Logged(QStringLiteral("[1]decrypted msg(8): %1").arg(Hex(decrypted))));

  // A device without a number that encrypts in mode 2 gets its change-unit-ID frame in mode 2;
  // the acknowledgement before it is never encrypted.
  const QByteArray identity = Plain(0x22, 0x0000, kImeiBytes + QByteArray::fromHex("010203"), 0x0C0D);
  const QByteArray ack = ExchangeUdp(Encrypted(identity, 2));
  EXPECT_EQ(quint8(ack[0]), 0x01);
  EXPECT_EQ(quint8(ack[1]), 0);
  // The unit's record keeps the mode that decrypted its frame, so later frames to it use mode 2.
  EXPECT_EQ(Unit(0).cipherMode, 2);
  const QByteArray change = UdpAnswer();
  ASSERT_EQ(change.size(), 28);
  EXPECT_EQ(quint8(change[1]), 1);
  EXPECT_EQ(change.mid(2, 2), QByteArray::fromHex("0C0D"));
  // The 23 encrypted bytes are the 28-byte frame minus its 4 head bytes and its check byte.
  const QByteArray payload = DoEnc(2, change.mid(4, 23), change.mid(2, 2), DeHex(kKey));
  // Within the payload the IMEI sits at 4 and the new ID 0001 at 19. These are the frame offsets 8
  // and 23 less the 4 head bytes.
  EXPECT_EQ(payload.mid(4, 15), kImeiBytes);
  EXPECT_EQ(payload.mid(19, 4), UnitIdToBytes(0x0001));
}

class AccountTest : public InterpreterTest {
 protected:
  // Unit 0020 with the 8-character account 0000ABCD and an IMEI.
  void KnownLongAccount() {
    ExchangeUdp(CidEvent(0x0020, "0000ABCD"));
    // A second IMEI, kOtherImei, so the redirection notice shows unit 0020's own IMEI rather than
    // the fixture's.
    ExchangeUdp(PingWithIdentity(0x0020, kOtherImei));
    ASSERT_EQ(Unit(0x20).account, QStringLiteral("0000ABCD"));
  }
};

TEST_F(AccountTest, EventWithAnotherUnitsLongAccountIsRedirectedToIt) {
  Start();
  KnownLongAccount();
  // Unit 0007 first gets its own short account "1234", which the redirection must leave untouched.
  ExchangeUdp(CidEvent(0x0007, "1234"));
  clock_.advanceMs(10'000);

  // The lowercase account still matches unit 0020's "0000ABCD", so the event is redirected.
  const QByteArray ack = ExchangeUdp(CidEvent(0x0007, "0000abcd"));
  EXPECT_EQ(quint8(ack[0]), 0x01);
  // Unit 0007 is told in a 0x2B notice to take ID 0020 together with 0020's IMEI.
  const QByteArray notice = UdpAnswer();
  ASSERT_EQ(notice.size(), 28);
  EXPECT_EQ(quint8(notice[0]), 0x2B);
  EXPECT_EQ(notice.mid(4, 4), UnitIdToBytes(0x0007));
  EXPECT_EQ(notice.mid(8, 15), kOtherImei);
  EXPECT_EQ(notice.mid(23, 4), UnitIdToBytes(0x0020));
  // The event counts for unit 0020 at kStart+10s; unit 0007 keeps its earlier test time.
  EXPECT_EQ(Unit(0x20).lastTestTime, kStart.addSecs(10));
  EXPECT_EQ(Unit(0x07).lastTestTime, kStart);
  EXPECT_EQ(Unit(0x07).account, QStringLiteral("1234"));
}

TEST_F(AccountTest, UnitWithoutAccountTakingALongAccountRemovesItsFormerHolder) {
  Start();
  KnownLongAccount();
  ExchangeUdp(Ping(0x0030));
  // Unit 0030 has no account yet, so taking "0000ABCD" deletes its former holder. Unit 0020 leaves
  // memory, the device list and the file.
  ExchangeUdp(CidEvent(0x0030, "0000ABCD"));
  EXPECT_TRUE(important_.contains(QStringLiteral("old Unit [0020] has been deleted")));
  EXPECT_EQ(Unit(0x20).inUse, 0);
  EXPECT_FALSE(core().allDevices().Contains(0x20));
  EXPECT_EQ(StoredRecord(0x20), QByteArray(kDbRecordSize, '\0'));
  EXPECT_EQ(Unit(0x30).account, QStringLiteral("0000ABCD"));
  EXPECT_TRUE(important_.contains(QStringLiteral("[Unit 0030] Updated Account to [0000ABCD]")));
  // The stored account field is 8 bytes, filled exactly by the 8-character account.
  EXPECT_EQ(StoredRecord(0x30).mid(dbfield::kAccount, 8), QByteArray("0000ABCD"));
}

}  // namespace
}  // namespace portiva::test
