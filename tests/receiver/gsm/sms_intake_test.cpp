// The SMS intake over a real database file and whitelist: Contact ID texts of both lengths, UCS-2,
// the hexadecimal frame path, replacement codes, invalid accounts, unknown units and the record
// update with its field writes.
#include "receiver/gsm/sms_intake.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "receiver/config/settings.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/ms_data.h"
#include "tests/receiver/gsm/log_capture.h"
#include "tests/support/time_zone.h"

namespace portiva {
namespace {

// Fixed clock time; first-message and last-test times are compared against it exactly.
const QDateTime kNow(QDate(2024, 5, 6), QTime(7, 8, 9));
const QString kSender = QStringLiteral("+37060000001");
// 33 characters: new event 130, group 01, zone 003, sent 2024-03-05 14:07:09, account 1A2B.
const QString kText33 = QStringLiteral("06,1A2B,13001003,050324,140709,00");
// 37 characters: type 07 with an eight-character account 00C0FFEE. The event field splits as 602,
// 00, 000, and the tests expect it as R602.
const QString kText37 = QStringLiteral("07,00C0FFEE,60200000,050324,140709,00");

// Records each side-effect hook as text, in call order, so tests can compare the exact sequence.
// ReplaceCidCode returns the code unchanged unless the map has an entry for it.
class RecordingIntakeHooks : public TSmsIntakeHooks {
 public:
  void ProcessSmsFrame(const QByteArray& frame, const QString& sender) override {
    calls << QStringLiteral("frame:%1:%2").arg(QString::fromLatin1(frame.toHex().toUpper()), sender);
  }
  QString ReplaceCidCode(const QString& code) override { return replacements.value(code, code); }
  void SendToMs(std::unique_ptr<TAbstractMsData> event) override { events.push_back(std::move(event)); }
  // arg(unit, 4, 16) writes lowercase hex padded with spaces to width 4, so 0x1A2B gives
  // "restore:1a2b".
  void Send_CommRestore_ifNeed(int unit) override { calls << QStringLiteral("restore:%1").arg(unit, 4, 16); }
  void RebuildUnitSearchText(int unit) override { calls << QStringLiteral("search:%1").arg(unit, 4, 16); }
  void RepaintDevicesGrid() override { calls << QStringLiteral("repaint"); }
  void SetDevicesChanged() override { calls << QStringLiteral("devicesChanged"); }
  void SetDeviceInfoChanged() override { calls << QStringLiteral("deviceInfoChanged"); }

  QStringList calls;
  QHash<QString, QString> replacements;
  std::vector<std::unique_ptr<TAbstractMsData>> events;
};

// Members are built in declaration order, so hooks_ exists before intake_ takes it, and the log's
// account lookup reads units_, which is declared earlier.
class SmsIntakeTest : public ::testing::Test {
 protected:
  SmsIntakeTest()
      : dataDir_(dir_.path() + QStringLiteral("/")),
        logs_(dataDir_, clock_, [this](int unit) { return units_.Account(unit); }),
        database_(dataDir_, logs_.log, units_, allDevices_, settings_),
        whitelist_(dataDir_, logs_.log, logs_.sounds, clock_, settings_),
        intake_(units_, database_, whitelist_, settings_, logs_.log, clock_, hooks_) {
    settings_.GSMReceiverNumber = 7;
    // The line number differs from the receiver number, so OnlyEvent shows which field carries
    // which: "/ 7 1A2B 8".
    settings_.GSMLineNumber = 8;
    EXPECT_TRUE(database_.ConnDB());
    // Lines logged while connecting the database are dropped, so each test sees only its own.
    logs_.Clear();
  }

  // The unit's record once the writes waiting for their batch are done.
  QByteArray StoredRecord(int unit) {
    // Writes are batched, so the file holds a unit's latest fields only after this flush.
    database_.FlushPendingWrites();
    QFile f(dataDir_ + QStringLiteral("Portiva.db"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Record n starts at n × kDbRecordSize; unit 0x1A2B (6699) is read 6699 records into the file.
    f.seek(qint64(unit) * kDbRecordSize);
    return f.read(kDbRecordSize);
  }

  // "E130 01 003 / 7 1A2B 8" for the one Contact ID event handed over.
  QString OnlyEvent() {
    // A wrong count or type comes back as text, so the failing EXPECT_EQ shows what happened
    // instead of crashing.
    if (hooks_.events.size() != 1) return QStringLiteral("%1 events").arg(hooks_.events.size());
    const auto* e = dynamic_cast<const TMsCidEvent*>(hooks_.events[0].get());
    if (!e) return QStringLiteral("not a Contact ID event");
    // " timed" is added only when the event carries a valid time. None of the expected strings
    // have it, so they also check that the event time is left invalid.
    return QStringLiteral("%1 %2 %3 / %4 %5 %6%7")
        .arg(e->Event.Event, e->Event.Group, e->Event.Zone)
        .arg(e->ReceiverNumber)
        .arg(e->Account)
        .arg(e->LineNumber)
        .arg(e->Event.EventTime.isValid() ? QStringLiteral(" timed") : QString());
  }

  // Writes each character as four uppercase hex digits, for example "0," becomes "0030002C", which
  // the intake must decode back to the text.
  static QString Ucs2(const QString& text) {
    QString hex;
    for (const QChar c : text) hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex;
  }

  QTemporaryDir dir_;
  const QString dataDir_;
  TManualClock clock_{kNow};
  TSettings settings_;
  TUnitTable units_;
  TAllDevices allDevices_;
  test::LogCapture logs_;
  TUnitDatabase database_;
  TSmsWhitelist whitelist_;
  RecordingIntakeHooks hooks_;
  TSmsIntake intake_;
};

TEST_F(SmsIntakeTest, ShortTextForAFreeUnitNumberCreatesTheUnitAsAnSmsUnit) {
  intake_.SendSMStoMS(kText33, kSender);
  EXPECT_EQ(OnlyEvent(), QStringLiteral("E130 01 003 / 7 1A2B 8"));
  EXPECT_EQ(logs_.display, QStringList({"[Unit 1A2B] [Account 1A2B] [dt=2024.03.05 14:07:09] [CID=E130-01-003]",
                                        "[Unit 1A2B] FIRST MSG", "[Unit 1A2B] Updated Account to [1A2B]"}));
  EXPECT_EQ(logs_.important, QStringList({"[Unit 1A2B] FIRST MSG", "[Unit 1A2B] Updated Account to [1A2B]"}));
  EXPECT_EQ(hooks_.calls, QStringList({"restore:1a2b", "devicesChanged", "deviceInfoChanged", "search:1a2b", "repaint"}));

  const TUnitStruct& u = units_[0x1A2B];
  EXPECT_EQ(u.inUse, 1);
  EXPECT_EQ(u.channel, kChannelSms);
  EXPECT_EQ(u.address, kSender);
  EXPECT_EQ(u.account, QStringLiteral("1A2B"));
  EXPECT_EQ(u.firstMessageTime, kNow);
  EXPECT_EQ(u.lastTestTime, kNow);
  EXPECT_TRUE(allDevices_.Contains(0x1A2B));

  const QByteArray record = StoredRecord(0x1A2B);
  EXPECT_EQ(record[dbfield::kInUse], 1);
  // The record stores the SMS channel as byte 3, while the in-memory unit uses kChannelSms.
  EXPECT_EQ(record[dbfield::kChannel], 3);
  EXPECT_EQ(record.mid(dbfield::kFirstMsgTime, 4), DbTimeBytes(kNow));
  EXPECT_EQ(record.mid(dbfield::kLastTestTime, 4), DbTimeBytes(kNow));
  // The account field is eight bytes, with the four-character account padded by zero bytes.
  EXPECT_EQ(record.mid(dbfield::kAccount, 8), QByteArray("1A2B\0\0\0\0", 8));
  EXPECT_EQ(record.mid(dbfield::kAddress, 4), QByteArray(4, '\0'));  // a phone is no IPv4 address

  // A second SMS only moves the last test time.
  clock_.advanceMs(60'000);
  hooks_.calls.clear();
  logs_.Clear();
  intake_.SendSMStoMS(kText33, kSender);
  // A second SMS from a known unit brings no FIRST MSG, no changed flags and no repaint; only the
  // restore and the search text are touched.
  EXPECT_EQ(hooks_.calls, QStringList({"restore:1a2b", "search:1a2b"}));
  EXPECT_EQ(logs_.important, QStringList());
  EXPECT_EQ(StoredRecord(0x1A2B).mid(dbfield::kLastTestTime, 4), DbTimeBytes(kNow.addSecs(60)));
  EXPECT_EQ(StoredRecord(0x1A2B).mid(dbfield::kFirstMsgTime, 4), DbTimeBytes(kNow));
}

TEST_F(SmsIntakeTest, LongTextForAnUnknownAccountStillMakesTheEventButTouchesNoUnit) {
  intake_.SendSMStoMS(kText37, kSender);
  // No unit holds this account, so the event still goes out, under unit 0000.
  EXPECT_EQ(OnlyEvent(), QStringLiteral("R602 00 000 / 7 00C0FFEE 8"));
  EXPECT_EQ(logs_.display, QStringList({"[Unit 0000] [Account 00C0FFEE] [dt=2024.03.05 14:07:09] [CID=R602-00-000]",
                                        "Unit [0000] do not append to \"AllDevices\" List"}));
  EXPECT_TRUE(hooks_.calls.isEmpty());
  EXPECT_TRUE(allDevices_.isEmpty());
}

TEST_F(SmsIntakeTest, AKnownEightCharacterAccountIsFoundAndItsUnitUpdated) {
  // Unit 0x42 already holds the eight-character account, so the account search must find it rather
  // than take a free number.
  units_[0x0042].inUse = 1;
  units_[0x0042].account = QStringLiteral("00C0FFEE");
  intake_.SendSMStoMS(kText37, kSender);
  EXPECT_EQ(logs_.display.value(0), QStringLiteral("[Unit 0042] [Account 00C0FFEE] [dt=2024.03.05 14:07:09] [CID=R602-00-000]"));
  EXPECT_EQ(units_[0x0042].channel, kChannelSms);
  EXPECT_EQ(StoredRecord(0x0042)[dbfield::kChannel], 3);
  EXPECT_EQ(StoredRecord(0x0042)[dbfield::kInUse], 0);  // no FIRST MSG: the unit was in use
}

TEST_F(SmsIntakeTest, AnAccountWithANonHexCharacterIsInvalidAndMakesNoEvent) {
  // 'G' is not hex, so the account is rejected. The CID fields are still parsed and logged, but no
  // event is made.
  intake_.SendSMStoMS(QStringLiteral("06,1A2G,13001003,050324,140709,00"), kSender);
  EXPECT_TRUE(hooks_.events.empty());
  EXPECT_EQ(logs_.important,
            QStringList{"[Unit 0000] [Account 1A2G] INVALID CID Msg:   [dt=2024.03.05 14:07:09] [Account 1A2G] [CID=E130-01-003]"});
  EXPECT_EQ(logs_.display.last(), QStringLiteral("Unit [0000] do not append to \"AllDevices\" List"));
  EXPECT_TRUE(hooks_.calls.isEmpty());
}

TEST_F(SmsIntakeTest, TextsOfTheWrongKindOrLengthAreSkippedWithOneMessage) {
  struct Case {
    QString text;
    const char* message;
  };
  // Short by one, long by one, type 08, and UCS-2 text that decodes to something that is not
  // Contact ID: each gives one important line and no other effect.
  const Case cases[] = {
      {kText33.left(32), "[GSM] SMS received: SMS Length does not match. Skipping."},
      {kText37 + QStringLiteral("0"), "[GSM] SMS received: SMS Length does not match. Skipping."},
      {QStringLiteral("08") + kText33.mid(2), "[GSM] SMS received: CID type does not match. Skipping."},
      {Ucs2(QStringLiteral("0,1A2B")), "[GSM] SMS received: CID type does not match. Skipping."},
  };
  // The counter gives each case its own sender, for example +37060000100 and then +37060000101.
  int sender = 0;
  for (const Case& c : cases) {
    logs_.Clear();
    // A sender of its own each: one sender's repeats within a second are only counted.
    intake_.SendSMStoMS(c.text, QStringLiteral("+3706000010%1").arg(sender++));
    EXPECT_EQ(logs_.important, QStringList{QLatin1String(c.message)}) << c.text.toStdString();
    EXPECT_TRUE(hooks_.events.empty()) << c.text.toStdString();
    EXPECT_TRUE(hooks_.calls.isEmpty()) << c.text.toStdString();
  }
}

TEST_F(SmsIntakeTest, Ucs2TextIsHandledExactlyLikeItsDecodedText) {
  intake_.SendSMStoMS(Ucs2(kText33), kSender);
  EXPECT_EQ(OnlyEvent(), QStringLiteral("E130 01 003 / 7 1A2B 8"));
  EXPECT_EQ(logs_.display.value(0), QStringLiteral("[Unit 1A2B] [Account 1A2B] [dt=2024.03.05 14:07:09] [CID=E130-01-003]"));
  EXPECT_EQ(units_[0x1A2B].channel, kChannelSms);
}

TEST_F(SmsIntakeTest, HexFramesGoToTheInterpreterPlainOrInUcs2AndBadHexIsAnError) {
  // Lowercase hex is accepted; the hook itself upper-cases the frame, so both frames appear in
  // upper case.
  intake_.SendSMStoMS(QStringLiteral("35ab01"), kSender);
  intake_.SendSMStoMS(Ucs2(QStringLiteral("3500FF")), kSender);
  EXPECT_EQ(hooks_.calls, QStringList({"frame:35AB01:+37060000001", "frame:3500FF:+37060000001"}));
  EXPECT_TRUE(hooks_.events.empty());

  hooks_.calls.clear();
  // An odd count of hex digits fails in DeHex. "0030003G0036" is read as four-digit UCS-2 groups,
  // and the group '003G' fails as an integer. Both failures only log an error.
  intake_.SendSMStoMS(QStringLiteral("35A"), kSender);
  intake_.SendSMStoMS(QStringLiteral("0030003G0036"), kSender);
  EXPECT_EQ(logs_.errors, QStringList({"ERR in SendSMStoMS, Error Msg: ERR in DeHex: nelyginis str to DeHex ilgis",
                                       "ERR in SendSMStoMS, Error Msg: '003G' is not a valid integer value"}));
  EXPECT_TRUE(hooks_.calls.isEmpty());
}

TEST_F(SmsIntakeTest, EventCodesAreReplacedBeforeTheEventIsMade) {
  // The replacement is applied to the event code before the event is built, so E131 is handed over
  // and not E130.
  hooks_.replacements[QStringLiteral("130")] = QStringLiteral("131");
  intake_.SendSMStoMS(kText33, kSender);
  EXPECT_EQ(OnlyEvent(), QStringLiteral("E131 01 003 / 7 1A2B 8"));
}

TEST_F(SmsIntakeTest, ANonNumericTimeFieldIsAnErrorAndAnImpossibleDateEndsSilently) {
  // The hour field '1x' is not a number, so an error is logged.
  intake_.SendSMStoMS(QStringLiteral("06,1A2B,13001003,050324,1x0709,00"), kSender);
  EXPECT_EQ(logs_.errors, QStringList{"ERR in SendSMStoMS, Error Msg: '1x' is not a valid integer value"});
  logs_.Clear();
  // 30 February does not exist; this must log nothing, make no event and leave unit 1A2B unused.
  intake_.SendSMStoMS(QStringLiteral("06,1A2B,13001003,300224,140709,00"), kSender);
  EXPECT_TRUE(logs_.all.isEmpty());
  EXPECT_TRUE(hooks_.events.empty());
  EXPECT_EQ(units_[0x1A2B].inUse, 0);
}

TEST_F(SmsIntakeTest, TheWhitelistRefusesUnknownSendersAndSilencesBlockedOnes) {
  // Whitelist on: the first SMS from an unlisted phone is held back and its sender is entered with
  // the text's account.
  settings_.UsePhoneWhitelist = true;
  intake_.SendSMStoMS(kText33, kSender);
  EXPECT_EQ(logs_.display, QStringList({"Phone number [+37060000001] requires validation for SMS Whitelist.",
                                        "[GSM] SMS Whitelist Filter ON [+37060000001)"}));
  EXPECT_EQ(whitelist_.Entry(1).account, QStringLiteral("1A2B"));
  EXPECT_TRUE(hooks_.events.empty());

  // Now listed as Not authorized: one message, and the entry keeps its time.
  clock_.advanceMs(60'000);
  logs_.Clear();
  intake_.SendSMStoMS(kText33, kSender);
  EXPECT_EQ(logs_.all, QStringList{"Phone number [+37060000001] requires validation for SMS Whitelist."});
  // The entry keeps the time of the first SMS, kNow, even though the clock has moved a minute.
  EXPECT_EQ(whitelist_.Entry(1).lastMsgTime, kNow);
  EXPECT_EQ(units_[0x1A2B].inUse, 0);

  // Once the phone is validated, the same text goes through and the entry turns active.
  whitelist_.ValidatePhone(1);
  intake_.SendSMStoMS(kText33, kSender);
  EXPECT_EQ(OnlyEvent(), QStringLiteral("E130 01 003 / 7 1A2B 8"));
  EXPECT_EQ(whitelist_.Entry(1).status, kPhoneActive);
}

TEST_F(SmsIntakeTest, FullLogWritesTheReceivedTextToTheFileLogOnly) {
  settings_.FullLog = true;
  intake_.SendSMStoMS(kText33, kSender);
  // "(33 b.)" is the length of the received text.
  const QString line = QStringLiteral("Receive SMS from +37060000001 (33 b.): ") + kText33;
  EXPECT_EQ(logs_.all.value(0), line);
  EXPECT_FALSE(logs_.display.contains(line));
}

TEST_F(SmsIntakeTest, AUnitHeardOverTcpMovesToSmsAndItsConnectionIsClosed) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server.serverPort());
  ASSERT_TRUE(server.waitForNewConnection(3000));
  QTcpSocket* connection = server.nextPendingConnection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 3000));
  // The socket descriptor as eight uppercase hex digits, which must appear in the log line about
  // closing the old socket.
  const QString handle = QStringLiteral("%1").arg(quint32(connection->socketDescriptor()), 8, 16, QLatin1Char('0')).toUpper();

  // The unit starts on TCP with a live connection, an IP address and a port, so the SMS must
  // switch its channel, drop the connection and clear the port.
  TUnitStruct& u = units_[0x1A2B];
  u.inUse = 1;
  u.account = QStringLiteral("1A2B");
  u.channel = kChannelTcp;
  u.connection = connection;
  u.address = QStringLiteral("10.0.0.5");
  u.port = 4000;
  intake_.SendSMStoMS(kText33, kSender);

  EXPECT_EQ(logs_.important, QStringList{"[Unit 1A2B] [Account 1A2B] Changed Channel Type: [TCP] -> [SMS]"});
  EXPECT_TRUE(logs_.all.contains(
      QStringLiteral("[Unit 1A2B] [Account 1A2B] Changed Communication channel: [10.0.0.5] -> [+37060000001]")));
  EXPECT_EQ(logs_.display.last(), QStringLiteral("[Unit 1A2B] Close old tcp socket ") + handle);
  EXPECT_EQ(connection->state(), QAbstractSocket::UnconnectedState);
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 3000));
  EXPECT_TRUE(u.connection.isNull() || u.connection != connection);
  EXPECT_EQ(u.port, 0);

  // The next SMS from another phone is a change of phone.
  logs_.Clear();
  // The unit is now on SMS, so a different sender is logged as a change of phone, with no
  // important line.
  intake_.SendSMStoMS(kText33, QStringLiteral("+37069999999"));
  EXPECT_TRUE(logs_.all.contains(QStringLiteral("[Unit 1A2B] [Account 1A2B] Changed Phone: [+37060000001] -> [+37069999999]")));
  EXPECT_TRUE(logs_.important.isEmpty());
}

// A unit's clock reading in the spring gap is a real time (that clock had not moved yet): the
// alarm goes on to the station and is logged at the instant it names, as are those just before and
// just after the change.
TEST_F(SmsIntakeTest, ContactIdStampedAroundTheSpringChangeIsForwardedWithItsTime) {
  // Each listed zone is tried one minute before its spring gap, halfway into it, and one minute
  // after it ends (the gap lasts one hour).
  for (const test::ZoneChanges& z : test::kZoneChanges) {
    const test::ScopedTimeZone zone(z.zone);
    for (const int minutes : {-1, 30, 61}) {
      // The time is built in UTC so that its wall-clock fields stay exactly as sent, even when
      // they fall inside the local gap.
      const QDateTime stamp = QDateTime(z.springDay, z.gapStart, Qt::UTC).addSecs(60 * minutes);  // as sent
      // Half an hour into the one-hour gap is half an hour after it on the clock that moved.
      const QDateTime shown = minutes == 30 ? stamp.addSecs(3600) : stamp;
      hooks_.events.clear();
      logs_.Clear();
      // The date and time are written as ddMMyy,hhmmss, the layout the fixed texts above use.
      intake_.SendSMStoMS("06,1A2B,13001003," + stamp.toString("ddMMyy,hhmmss") + ",00", kSender);
      const QString where = QStringLiteral("%1 %2").arg(z.zone, stamp.toString(Qt::ISODate));
      EXPECT_EQ(OnlyEvent(), QStringLiteral("E130 01 003 / 7 1A2B 8")) << where.toStdString();
      EXPECT_EQ(logs_.display.value(0), "[Unit 1A2B] [Account 1A2B] [dt=" + shown.toString("yyyy.MM.dd hh:mm:ss") +
                                            "] [CID=E130-01-003]")
          << where.toStdString();
    }
  }
}

}  // namespace
}  // namespace portiva
