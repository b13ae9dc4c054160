// The frame handlers: Contact ID events to the station, status answers stored or refused, the
// answers of the summary table, automatic requests. Mostly end to end over UDP, TCP or the SMS
// path; cases that validation never lets through are driven through the handler itself.
#include "tests/receiver/panel/interpreter_fixture.h"

#include "receiver/panel/frame_handlers.h"
#include "receiver/panel/receiver_status.h"
#include "tests/support/time_zone.h"

namespace portiva::test {
namespace {

// The unit every frame in these tests comes from; Frame and Call both build for it.
constexpr int kUnit = 0x0005;

// Plain frame from unit 0005 with its check byte; the default ID 0x0102 shows as FrameID=258 in
// log lines.
QByteArray Frame(quint8 type, const QByteArray& payload, quint16 frameId = 0x0102) {
  return AddFrameCrc(Plain(type, kUnit, payload, frameId));
}

// A 66-byte SMS-format event: IMEI, firmware 1.5.12, account, the nine digits, GSM level, battery,
// and the status bytes 22..26 and 45..64 numbered so the INFO line shows their order.
QByteArray SmsFormatEvent(const QByteArray& account, const QByteArray& digits, bool extended) {
  // 65 bytes plus the check byte make the 66 shown as "(66 b.)" in the log lines.
  QByteArray f(65, '\0');
  f[0] = 0x35;
  f.replace(4, 15, kImeiBytes);
  f.replace(19, 3, QByteArray::fromHex("01050C"));
  // Bytes 22..26 hold their own index (0x16..0x1A); the log's DATA field starts "1718191A,16", so
  // it shows bytes 23..26 before 22.
  for (int i = 22; i <= 26; ++i) f[i] = char(i);
  f.replace(27, 8, account);
  f.replace(35, 9, digits);
  f[44] = extended ? 1 : 0;
  for (int i = 45; i <= 64; ++i) f[i] = char(i);
  // Bytes 51 and 59 are overwritten after the loop, so the DATA field skips them (3132 then 3435,
  // 393A then 3C3D3E3F) and they show as the battery and GSM level instead.
  f[51] = 87;  // battery
  f[59] = 3;   // GSM level
  return AddFrameCrc(f);
}

// Adds Call, which drives a handler directly with frames that validation would refuse.
class HandlerTest : public InterpreterTest {
 protected:
  // A call of the handler as ProcessRecMsg would make it for unit 0005, routed to the test's UDP socket.
  TFrameCall Call(const QByteArray& plain) {
    TUnitStruct& u = Unit(kUnit);
    u.channel = kChannelUdp;
    u.address = QStringLiteral("127.0.0.1");
    // The route points at the test's UDP socket, so the handler's answer can be read with
    // UdpAnswer.
    u.port = udp_.localPort();
    TFrameCall call;
    call.channel = kChannelUdp;
    call.received = plain;
    call.plain = plain;
    call.n = int(plain.size());
    call.unit = kUnit;
    call.carriedUnit = kUnit;
    // The snapshot is taken after the route is set, so the handler sees the UDP channel and port.
    call.snapshot = u;
    call.unitText = QStringLiteral("0005");
    call.type = quint8(plain[0]);
    // The frame ID is fixed at 0x0102 whatever the frame holds, matching Plain's default.
    call.frameId = 0x0102;
    call.now = clock_.now();
    return call;
  }
};

TEST_F(HandlerTest, ContactIdEventsGoToTheStationWithTheirLetterAndReplacedCode) {
  // Written before Start, so the replacement 130 -> 131 is in force for the last case.
  WriteStringToFile(dataDir_ + QStringLiteral("Resources/app_settings.dat"), "replace_cid_code=130=131\r\n");
  Start();
  // Set after Start and still carried by each event, so the numbers are read per event.
  core().settings().ReceiverNumber = 12;
  core().settings().LineNumber = 3;
  struct Case {
    QByteArray digits;
    const char* event;
  } cases[] = {{"114001003", "E140"}, {"314001003", "R140"}, {"014001003", "R140"}, {"113001003", "E131"}};
  for (const Case& c : cases) {
    const QByteArray ack = ExchangeUdp(CidEvent(kUnit, "12ab", c.digits));
    // Byte 0 of the answer is 0x01, an ACK.
    EXPECT_EQ(quint8(ack[0]), 0x01) << c.event;
  }
  ASSERT_EQ(station_.events.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(station_.Cid(i).Event.Event, QString::fromLatin1(cases[i].event));
  const TMsCidEvent& event = station_.Cid(0);
  EXPECT_EQ(event.ReceiverNumber, 12);
  EXPECT_EQ(event.LineNumber, 3);
  // The lower-case account "12ab" reaches the station upper-cased.
  EXPECT_EQ(event.Account, QStringLiteral("12AB"));
  EXPECT_EQ(event.Event.Account, QStringLiteral("12AB"));
  EXPECT_EQ(event.Event.Group, QStringLiteral("01"));
  EXPECT_EQ(event.Event.Zone, QStringLiteral("003"));
  EXPECT_EQ(event.Event.EventTime, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  EXPECT_EQ(core().status().ReceivedEvents(), 4);
  EXPECT_TRUE(Logged(QStringLiteral("Receive from UDP 127.0.0.1:%1 (28 b.): [Unit 0005] [Account 12AB] [FrameID=258] "
                                    "[dt=2024.03.05 14:07:09] [CID=E140-01-003]")
                         .arg(udp_.localPort())));
  EXPECT_TRUE(Logged(QStringLiteral("Auto CID Event Code replacement: [130] -> [131]")));
  // The stored account field is 8 bytes wide; a 4-character account is padded with zero bytes.
  EXPECT_EQ(StoredRecord(kUnit).mid(dbfield::kAccount, 8), QByteArray("12AB\0\0\0\0", 8));

  // The long form carries an 8-character account.
  ExchangeUdp(CidEvent(kUnit, "0000BEEF"));
  EXPECT_EQ(station_.Cid(4).Account, QStringLiteral("0000BEEF"));
}

// A unit's clock reading in the spring gap is a real time (that clock had not moved yet): the
// event is acknowledged and goes to the station at the instant it names, as do those just before
// and just after the change.
TEST_F(HandlerTest, ContactIdStampedAroundTheSpringChangeIsAcknowledgedAndForwardedWithItsTime) {
  Start();
  for (const ZoneChanges& z : kZoneChanges) {
    const ScopedTimeZone zone(z.zone);
    // One minute before the gap, half way into it, and one minute after its end.
    for (const int minutes : {-1, 30, 61}) {
      // Built in UTC so the fields are taken as written and not moved by the local zone.
      const QDateTime stamp = QDateTime(z.springDay, z.gapStart, Qt::UTC).addSecs(60 * minutes);  // as sent
      // Half an hour into the one-hour gap is half an hour after it on the clock that moved.
      const QString shown = (minutes == 30 ? stamp.addSecs(3600) : stamp).toString("yyyy.MM.dd hh:mm:ss");
      const QDate d = stamp.date();
      const QTime t = stamp.time();
      QByteArray timeBytes;
      // One byte per field, year minus 2000, the same layout as kTimeBytes.
      for (const int field : {d.year() - 2000, d.month(), d.day(), t.hour(), t.minute(), t.second()})
        timeBytes.append(char(field));
      const QString where = QStringLiteral("%1 %2").arg(z.zone, stamp.toString(Qt::ISODate));
      // Cleared for each case so Cid(0) is this case's event.
      station_.events.clear();
      EXPECT_EQ(quint8(ExchangeUdp(CidEvent(kUnit, "1234", "113001003", timeBytes))[0]), 0x01) << where.toStdString();
      ASSERT_EQ(station_.events.size(), 1u) << where.toStdString();
      EXPECT_EQ(station_.Cid(0).Event.EventTime.toString("yyyy.MM.dd hh:mm:ss"), shown) << where.toStdString();
      EXPECT_TRUE(Logged(QStringLiteral("Receive from UDP 127.0.0.1:%1 (28 b.): [Unit 0005] [Account 1234] "
                                        "[FrameID=258] [dt=%2] [CID=E130-01-003]")
                             .arg(udp_.localPort())
                             .arg(shown)))
          << where.toStdString() << "\n"
          << AllLines().toStdString();
    }
  }
}

TEST_F(HandlerTest, EventWhileTheStationLinkIsDownIsLoggedCountedAndAnsweredButNotQueued) {
  Start();
  station_.linkUp = false;
  EXPECT_EQ(quint8(ExchangeUdp(CidEvent(kUnit, "1234"))[0]), 0x01);
  EXPECT_TRUE(station_.events.empty());
  EXPECT_EQ(core().status().ReceivedEvents(), 1);
  // The unit still counts as heard even though no event was queued.
  EXPECT_EQ(station_.restores, QList<int>{kUnit});  // the unit was heard all the same
}

// Validation refuses month 13, so the handler is called directly through Call.
TEST_F(HandlerTest, EventWithAnImpossibleTimeIsQueuedWithTheReceiversTimeAndAnsweredWithNack) {
  Start();
  QByteArray plain = Plain(0x06, kUnit, QByteArray::fromHex("180D050E0709") + "1234" + "113001003");  // month 13
  TFrameCall call = Call(plain);
  core().handlers().OnCidEvent(call);
  // The answer is a NACK (0x02), yet the event below is still queued.
  EXPECT_EQ(quint8(UdpAnswer()[0]), 0x02);
  ASSERT_EQ(station_.events.size(), 1u);
  // kStart, the receiver's time, replaces the impossible one, and the log line below shows that
  // time.
  EXPECT_EQ(station_.Cid(0).Event.EventTime, kStart);
  EXPECT_TRUE(Logged(QStringLiteral("[Unit 0005] [Account 1234] [FrameID=258] [dt=2024.03.05 14:07:09] [CID=E130-01-003]")));

  // Digits that are not a Contact ID: an important line with the fields made printable, no event.
  TFrameCall bad = Call(Plain(0x06, kUnit, kTimeBytes + "1234" + QByteArray("11\x01" "001003", 9)));
  core().handlers().OnCidEvent(bad);
  EXPECT_EQ(quint8(UdpAnswer()[0]), 0x02);
  // Still one event: this frame added none.
  EXPECT_EQ(station_.events.size(), 1u);
  EXPECT_TRUE(important_.contains(QStringLiteral(
      "[Unit 0005] [Account 1234] [FrameID=258] INVALID CID Msg:   [dt=2024.03.05 14:07:09] [Account 1234] [CID=E1.0-01-003]")));
}

TEST_F(HandlerTest, AcknowledgedStatusFramesWithTheirTypeLines) {
  Start();
  const QString prefix = QStringLiteral("Receive from UDP 127.0.0.1:%1 (%2 b.): [Unit 0005] [Account ] [FrameID=258] ");
  struct Case {
    QByteArray frame;
    QString tail;
  } cases[] = {
      {Frame(0x23, {}), QStringLiteral("[Ping]")},
      {Frame(0x22, kImeiBytes + QByteArray::fromHex("010203")),
       QStringLiteral("[Ping/imei/fwVer] [imei=356938035643809] [fwVer=1.2.3]")},
      {Frame(0x25, QByteArray(1, 3)), QStringLiteral("[GSM Level=3]")},
      {Frame(0x28, QByteArray::fromHex("020001000200000000")), QString()},
  };
  // The partition-status tail is the hex of the whole frame, so it can be filled in only after the
  // frame is built.
  cases[3].tail = QStringLiteral("[PARTITION_STATUS=%1]").arg(Hex(cases[3].frame));
  for (const Case& c : cases) {
    EXPECT_EQ(quint8(ExchangeUdp(c.frame)[0]), 0x01) << c.tail.toStdString();
    // The size in the prefix is the frame length including its check byte.
    EXPECT_TRUE(Logged(prefix.arg(udp_.localPort()).arg(c.frame.size()) + c.tail)) << c.tail.toStdString();
  }
  // Level byte 3 is kept as the character '3', both in memory and in the stored record.
  EXPECT_EQ(Unit(kUnit).gsmLevel, '3');
  EXPECT_EQ(StoredRecord(kUnit)[dbfield::kGsmLevel], '3');
  EXPECT_EQ(Unit(kUnit).firmwareText, QStringLiteral("1.2.3"));
  // The record keeps the three raw firmware bytes, while the unit keeps the text "1.2.3".
  EXPECT_EQ(StoredRecord(kUnit).mid(dbfield::kFirmware, 3), QByteArray::fromHex("010203"));
}

TEST_F(HandlerTest, GsmLevelOfFiveIsRefusedAndNotStored) {
  Start();
  Unit(kUnit).gsmLevel = '2';
  // Validation refuses level 5, so the handler is called directly; it sends a NACK and the earlier
  // '2' stays.
  TFrameCall call = Call(Plain(0x25, kUnit, QByteArray(1, 5)));
  core().handlers().OnGsmLevel(call);
  EXPECT_EQ(quint8(UdpAnswer()[0]), 0x02);
  EXPECT_EQ(Unit(kUnit).gsmLevel, '2');
  EXPECT_TRUE(important_.contains(QStringLiteral(" - invalid answer")));
}

TEST_F(HandlerTest, TemperatureLinesFollowTheSensorCountUpToEight) {
  Start();
  const auto sensors = [](quint8 count) {
    QByteArray payload(1, char(count));
    const quint8 states[] = {1, 2, 16, 17, 0, 15, 1, 1};
    // A count byte, then eight 4-byte records: sensor number, state, a zero byte, and the
    // temperature 20 + i.
    for (int i = 0; i < 8; ++i) payload += QByteArray(1, char(i + 1)) + char(states[i]) + '\0' + char(20 + i);
    return Frame(0x2D, payload);
  };
  const auto sensorLines = [this] {
    return lines_.filter(QRegularExpression(QStringLiteral("^\\[No\\.\\d\\] ")));
  };
  EXPECT_EQ(quint8(ExchangeUdp(sensors(3))[0]), 0x01);
  // States 1 and 16 read CONNECTED and 2 and 17 DISCONNECTED; 16 and 17 show the temperature
  // negative.
  EXPECT_EQ(sensorLines(), (QStringList{"[No.1] [-CONNECTED-] [20 oC]", "[No.2] [-DISCONNECTED/NOT WORKING-] [21 oC]",
                                        "[No.3] [-CONNECTED-] [-22 oC]"}));
  lines_.clear();
  // A count of 200 still gives only eight lines, the number of records in the frame.
  ExchangeUdp(sensors(200));
  const QStringList eight = sensorLines();
  ASSERT_EQ(eight.size(), 8);
  EXPECT_EQ(eight[3], QStringLiteral("[No.4] [-DISCONNECTED/NOT WORKING-] [-23 oC]"));
  // States 0 and 15 read NOT CONNECTED with no temperature.
  EXPECT_EQ(eight[4], QStringLiteral("[No.5] [-NOT CONNECTED-]"));
  EXPECT_EQ(eight[5], QStringLiteral("[No.6] [-NOT CONNECTED-]"));
}

TEST_F(HandlerTest, DeviceInformationIsStoredWhenValidAndAsksForTheAutomaticTestAfterTheFirstMessage) {
  Start();
  auto unit = ConnectTcp();
  SendTcp(*unit, Frame(0x23, {}));
  // A 15-byte ACK and then the 9-byte "Get Device Info" that the unit's first message brings.
  unit->Take(15 + 9);  // ACK and the automatic "Get Device Info"
  // Clears the changed flag so the checks below see only what these frames set.
  core().status().TakeDeviceInfoChanged();

  SendTcp(*unit, DeviceInfo(kUnit, 7, ""));  // an empty name passes validation but not the handler
  EXPECT_EQ(quint8(unit->Take(15)[0]), 0x02);
  EXPECT_TRUE(Unit(kUnit).deviceName.isEmpty());
  EXPECT_FALSE(core().status().DeviceInfoChanged());
  // After a refused answer the 0x2C request still follows, and autoInfoRequest goes back to 0.
  EXPECT_EQ(quint8(unit->Take(9)[0]), 0x2C) << "the automatic test is asked once the answer came";
  EXPECT_EQ(Unit(kUnit).autoInfoRequest, 0);

  SendTcp(*unit, DeviceInfo(kUnit, 7, "Home 1"));
  EXPECT_EQ(quint8(unit->Take(15)[0]), 0x01);
  // After a valid answer nothing more arrives within 100 ms.
  EXPECT_TRUE(unit->Take(1, 100).isEmpty());
  EXPECT_EQ(Unit(kUnit).deviceType, 7);
  EXPECT_EQ(Unit(kUnit).deviceName, QStringLiteral("Home 1"));
  EXPECT_EQ(Unit(kUnit).imei, QString::fromLatin1(kImeiBytes));
  EXPECT_TRUE(core().status().DeviceInfoChanged());
}

TEST_F(HandlerTest, GsmInformationStoresTrimmedIccidsAndTheActiveSim) {
  Start();
  const QByteArray iccid1 = " 8937204016201234567";  // 19 digits after the space
  const QByteArray iccid2 = "89372040162012345678";
  EXPECT_EQ(quint8(ExchangeUdp(GsmInfo(kUnit, 2, iccid1, iccid2))[0]), 0x01);
  EXPECT_EQ(Unit(kUnit).iccid1, QStringLiteral("8937204016201234567"));
  EXPECT_EQ(Unit(kUnit).iccid2, QStringLiteral("89372040162012345678"));
  EXPECT_EQ(Unit(kUnit).activeSim, 2);
  // 50 bytes = 8 header + 1 SIM + 20 + 20 + 1 check byte.
  EXPECT_TRUE(Logged(QStringLiteral("Receive from UDP 127.0.0.1:%1 (50 b.): [Unit 0005] [Account ] [FrameID=258] "
                                    "[Active=SIM2] [CCID1=8937204016201234567] [CCID2=89372040162012345678]")
                         .arg(udp_.localPort())));
}

TEST_F(HandlerTest, LockStatusIsStoredForStatesZeroAndOneOnly) {
  Start();
  Unit(kUnit).lockId = 0x11223344;
  EXPECT_EQ(quint8(ExchangeUdp(Frame(0x36, QByteArray(1, 1)))[0]), 0x01);
  EXPECT_EQ(Unit(kUnit).configLockStatus, kLockLocked);
  // The stored 5 bytes are the lock ID and the state, as DbLockBytes forms them.
  EXPECT_EQ(StoredRecord(kUnit).mid(dbfield::kLockId, 5), DbLockBytes(0x11223344, kLockLocked));

  // State 2 gets a NACK and the status is left as it was; each frame here has its own ID, 0x0104
  // showing as FrameID=260.
  EXPECT_EQ(quint8(ExchangeUdp(Frame(0x36, QByteArray(1, 2), 0x0103))[0]), 0x02);
  EXPECT_EQ(Unit(kUnit).configLockStatus, kLockLocked);

  EXPECT_EQ(quint8(ExchangeUdp(Frame(0x36, QByteArray(1, 0), 0x0104))[0]), 0x01);
  EXPECT_EQ(Unit(kUnit).configLockStatus, kLockUnlocked);
  // Unlocking also clears the lock ID.
  EXPECT_EQ(Unit(kUnit).lockId, 0u);
  EXPECT_TRUE(Logged(QStringLiteral("Receive from UDP 127.0.0.1:%1 (10 b.): [Unit 0005] [Account ] [FrameID=260] "
                                    "[Config=Unlocked]")
                         .arg(udp_.localPort())));
}

TEST_F(HandlerTest, AnswerToTheLockCommandAsksForTheLockStatusAtOnce) {
  Start();
  // A ping first makes unit 0005 known with its UDP route; the sounds it caused are cleared
  // afterwards.
  ExchangeUdp(Frame(0x23, {}));
  Unit(kUnit).lockCommandFrameId = 0x0200;
  sounds_.played.clear();

  // An ACK for 0x01FF does not match the pending 0x0200, so no request is sent and the pending ID
  // stays.
  SendUdp(Frame(0x01, kTimeBytes, 0x01FF));  // an earlier command's ACK: nothing more
  EXPECT_TRUE(NoMoreUdp());
  EXPECT_EQ(Unit(kUnit).lockCommandFrameId, 0x0200);
  SendUdp(Frame(0x01, kTimeBytes, 0x0200));
  // The matching ACK brings a 9-byte 0x36 lock-status request at once and clears the pending ID.
  const QByteArray request = UdpAnswer();
  ASSERT_EQ(request.size(), 9);
  EXPECT_EQ(quint8(request[0]), 0x36);
  EXPECT_EQ(Unit(kUnit).lockCommandFrameId, 0);
  EXPECT_EQ(sounds_.played, (QList<int>{5, 5, 0}));
  EXPECT_TRUE(Logged(QStringLiteral("Receive from UDP 127.0.0.1:%1 (15 b.): [Unit 0005] [Account ] [FrameID=512] "
                                    "[-= Command delivered successfully =- ]")
                         .arg(udp_.localPort())));

  // An answer far past a pending lock command's ID gives up waiting for it; a NACK sounds 1.
  Unit(kUnit).lockCommandFrameId = 0x0300;
  // A NACK for 0x0302, past the pending 0x0300, clears it.
  SendUdp(Frame(0x02, kTimeBytes, 0x0302));
  EXPECT_EQ(Unit(kUnit).lockCommandFrameId, 0);
  EXPECT_EQ(sounds_.played.back(), 1);
}

TEST_F(HandlerTest, SmsFormatEventsPassTheWhitelistAndGoToTheStationWithTheGsmNumbers) {
  Start();
  core().settings().GSMReceiverNumber = 9;
  core().settings().GSMLineNumber = 2;
  // Qualifier 6 gives E, as the later case with qualifier 1 giving R shows.
  SendSms(SmsFormatEvent("0000ABCD", "611001004", true));
  ASSERT_EQ(station_.events.size(), 1u);
  const TMsCidEvent& event = station_.Cid(0);
  EXPECT_EQ(event.ReceiverNumber, 9);
  EXPECT_EQ(event.LineNumber, 2);
  EXPECT_EQ(event.Event.Event, QStringLiteral("E110"));
  // An SMS-format event carries no time, so EventTime is left invalid.
  EXPECT_FALSE(event.Event.EventTime.isValid());
  // The whitelist is asked about the sender, account and IMEI, joined by "|".
  EXPECT_EQ(whitelist_.asked, QStringList{"+37060000001|0000ABCD|356938035643809"});
  const int unit = 0xFFFF;  // a new IMEI takes the highest free unit
  EXPECT_EQ(Unit(unit).inUse, 1);
  EXPECT_EQ(Unit(unit).channel, kChannelSms);
  EXPECT_EQ(Unit(unit).gsmLevel, '3');
  EXPECT_EQ(Unit(unit).imei, QString::fromLatin1(kImeiBytes));
  EXPECT_EQ(Unit(unit).account, QStringLiteral("0000ABCD"));
  // The six address bytes stay zero for an SMS unit.
  EXPECT_EQ(StoredRecord(unit).mid(dbfield::kAddress, 6), QByteArray(6, '\0'));  // no route stored for SMS
  EXPECT_TRUE(Logged(QStringLiteral("Receive SMS from +37060000001 (66 b.): INFO: [imei=356938035643809] "
                                    "[fwVer=1.5.12] [GSM Level=3] [Battery Level=87] "
                                    "[DATA=1718191A,16,2D2E,2F30,3132,3435,36,3738,393A,3C3D3E3F,40]")));

  // Qualifier other than 6 is a restore; the Contact ID line protocol takes the last 4 characters.
  station_.cidLine = true;
  SendSms(SmsFormatEvent("0000ABCD", "111001004", false));
  EXPECT_EQ(station_.Cid(1).Event.Event, QStringLiteral("R110"));
  // "0000ABCD" becomes "ABCD", its last four characters.
  EXPECT_EQ(station_.Cid(1).Account, QStringLiteral("ABCD"));
  EXPECT_EQ(core().status().ReceivedEvents(), 2);
}

TEST_F(HandlerTest, SmsSenderRefusedByTheWhitelistEndsTheCall) {
  Start();
  whitelist_.allow = false;
  SendSms(SmsFormatEvent("0000ABCD", "611001004", false), QStringLiteral("+37069999999"));
  EXPECT_TRUE(Logged(QStringLiteral("SMS Whitelist Filter ON [+37069999999)")));
  EXPECT_TRUE(station_.events.empty());
  EXPECT_EQ(Unit(0xFFFF).inUse, 0);
  // No unit slot is taken and the record for 0xFFFF stays all zeros.
  EXPECT_EQ(StoredRecord(0xFFFF), QByteArray(kDbRecordSize, '\0'));
}

TEST_F(HandlerTest, SmsSenderRefusedByTheWhitelistChangesNothingAboutAKnownUnit) {
  Start();
  SendSms(SmsFormatEvent("0000ABCD", "611001004", false));
  const int unit = 0xFFFF;
  ASSERT_EQ(Unit(unit).inUse, 1);
  const QByteArray stored = StoredRecord(unit);
  station_.events.clear();
  station_.restores.clear();
  whitelist_.allow = false;
  // A different account, so any change to the known unit would show in the checks.
  SendSms(SmsFormatEvent("0000EEEE", "611001004", false), QStringLiteral("+37069999999"));
  EXPECT_TRUE(Logged(QStringLiteral("SMS Whitelist Filter ON [+37069999999)")));
  EXPECT_EQ(Unit(unit).address, QStringLiteral("+37060000001"));
  EXPECT_EQ(Unit(unit).account, QStringLiteral("0000ABCD"));
  EXPECT_TRUE(station_.restores.isEmpty());
  EXPECT_TRUE(station_.events.empty());
  EXPECT_EQ(StoredRecord(unit), stored);
}

TEST_F(HandlerTest, SmsFormatEventWithABadAccountIsReportedAndNotQueued) {
  Start();
  SendSms(SmsFormatEvent(QByteArray("00\x02" "0ABCD", 8), "611001004", false));
  EXPECT_TRUE(station_.events.empty());
  // Byte 0x02 prints as "." in the Invalid Account line.
  EXPECT_TRUE(important_.contains(QStringLiteral("[Unit FFFF] Invalid Account: [00.0ABCD]")));
  // The Receive line keeps the raw byte in [Account ...] but prints "." in the CID part.
  EXPECT_TRUE(important_.contains(QStringLiteral("Receive SMS from +37060000001 (66 b.): [Unit FFFF] [Account 00\x02" "0ABCD] "
                                                 "[FrameID=0] INVALID CID Msg:   [Account 00.0ABCD] [CID=E110-01-004]")));
}

}  // namespace
}  // namespace portiva::test
