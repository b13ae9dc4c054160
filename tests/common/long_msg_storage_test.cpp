// TLongMsgStorage: cutting chunks into messages, header validation, the CRC rules, the length rule
// of each type, the 60 s limit of an incomplete message and every event.
#include "common/long_msg_storage.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/crc32.h"
#include "common/link_format.h"
#include "common/local_time.h"
#include "common/msg_creator.h"
#include "common/sock_crc.h"
#include "tests/support/time_zone.h"

namespace portiva {
namespace {

// The clock's starting time, also the time that service-command stamps are measured against.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9));
constexpr int kConn = 7;

// A message of any type and length with a valid header and a CRC-32 over all bytes before it.
QByteArray Message(quint8 type, const QByteArray& body) {
  // The length counts the 13-byte header, the body and the 4-byte CRC. A 40-byte body gives 57.
  const quint32 length = quint32(link::kHeaderSize + body.size() + 4);
  // Header layout: big-endian length at 0–3, its bit complement at 4–7, the header check at 8–11,
  // then the type byte at offset 12.
  QByteArray m = IntToBytesBE(length) + IntToBytesBE(~length) + TSockCRC().HeaderCheck(length);
  m.append(char(type));
  m.append(body);
  // The CRC-32 is computed over every byte before it and appended.
  return TCRC32().AppendCRC32(m);
}

QByteArray Data(const QByteArray& recipient, quint8 cmdId, const QByteArray& data, const QByteArray& sender = "Viewer1") {
  return TMsgCreator(sender).CreateDataMsg(recipient, cmdId, data)->Data();
}

// The stamp is whole seconds of the sender's wall-clock count, not UTC epoch seconds, written at
// offsets 13–16. The code goes at 17, and the CRC is recomputed over the edited bytes.
QByteArray ServiceCmd(const QDateTime& stamp, quint8 code) {
  QByteArray m = link::ServiceCmdTemplate();
  m.replace(13, 4, IntToBytesBE(quint32(WallClockMs(stamp) / 1000)));
  m[17] = char(code);
  TCRC32().PutCRC32(m);
  return m;
}

class Storage : public ::testing::Test {
 protected:
  // Each callback appends one text line to events_, so a test compares the whole ordered event
  // history. ClientStorage passes false for server mode.
  explicit Storage(bool serverMode = true) : storage_(serverMode, clock_) {
    storage_.OnData = [this](int c, const QByteArray& sender, quint8 cmd, const QByteArray& data) {
      events_ << QStringLiteral("data %1 %2 %3 %4").arg(c).arg(QString::fromLatin1(sender)).arg(cmd).arg(QString::fromLatin1(data));
    };
    storage_.OnForward = [this](int c, const QByteArray& recipient, std::unique_ptr<TPMemoryStream> m) {
      // Only the forwarded stream's size is recorded.
      events_ << QStringLiteral("forward %1 %2 %3").arg(c).arg(QString::fromLatin1(recipient)).arg(m->Size());
    };
    storage_.OnNeedAck = [this](int c, const QByteArray& crc) { events_ << QStringLiteral("needack %1 %2").arg(c).arg(Hex(crc)); };
    storage_.OnAck = [this](int c, const QByteArray& crc) { events_ << QStringLiteral("ack %1 %2").arg(c).arg(Hex(crc)); };
    storage_.OnRegister = [this](int c, const QByteArray& client, const QString& address) {
      events_ << QStringLiteral("register %1 %2 %3").arg(c).arg(QString::fromLatin1(client), address);
    };
    storage_.OnServiceCmd = [this](int c, quint8 code) { events_ << QStringLiteral("service %1 %2").arg(c).arg(code); };
  }

  void Feed(QByteArrayView chunk) { storage_.Feed(kConn, QStringLiteral("10.0.0.5"), chunk); }

  // Declared before storage_ because storage_ takes the clock in its constructor; members are
  // built in declaration order.
  TManualClock clock_{kNow};
  TLongMsgStorage storage_;
  QStringList events_;
};

class ClientStorage : public Storage {
 protected:
  ClientStorage() : Storage(false) {}
};

// The ack request carries the message's last four bytes, its CRC, and comes before delivery.
TEST_F(Storage, DataForTheServerAsksForAnAckThenDelivers) {
  const QByteArray m = Data("Srv", 31, "payload");
  Feed(m);
  EXPECT_EQ(events_, QStringList({"needack 7 " + Hex(m.last(4)), "data 7 Viewer1 31 payload"}));
}

// Only the exact recipient "Srv" is delivered locally: lowercase "srv" is forwarded like any other
// name. Events 0 and 2 are the ack requests. Both messages are 59 bytes although the names differ
// in length.
TEST_F(Storage, RecipientsOtherThanSrvAreForwardedEvenInOtherLetterCase) {
  Feed(Data("srv", 31, "x") + Data("Viewer2", 10, "y"));
  ASSERT_EQ(events_.size(), 4);
  EXPECT_EQ(events_[1], QStringLiteral("forward 7 srv 59"));
  EXPECT_EQ(events_[3], QStringLiteral("forward 7 Viewer2 59"));
}

// In client mode the recipient name is not checked.
TEST_F(ClientStorage, EveryValidDataMessageIsDelivered) {
  Feed(Data("AnyClient", 110, "table", "Srv"));
  EXPECT_EQ(events_.last(), QStringLiteral("data 7 Srv 110 table"));
}

// Data overhead is 58 bytes, so bodies of 40 and 142 give 98- and 200-byte messages. A change
// anywhere in the 98-byte message is caught. In the 200-byte one, index 73 (head) and index 176
// (tail) are caught, while index 74 slips through and the message is still delivered.
TEST_F(Storage, CrcCoversAllOf98BytesButOnlyTheEndsOfLongerMessages) {
  QByteArray short98 = Data("Srv", 1, QByteArray(40, 'a'));
  short98[60] = 'X';
  Feed(short98);
  EXPECT_TRUE(events_.isEmpty());

  QByteArray long200 = Data("Srv", 1, QByteArray(142, 'a'));
  long200[74] = 'X';  // first byte outside the protected head
  Feed(long200);
  EXPECT_EQ(events_.size(), 2);

  events_.clear();
  QByteArray headHit = Data("Srv", 1, QByteArray(142, 'a'));
  headHit[73] = 'X';
  Feed(headHit);
  QByteArray tailHit = Data("Srv", 1, QByteArray(142, 'a'));
  tailHit[200 - 24] = 'X';
  Feed(tailHit);
  EXPECT_TRUE(events_.isEmpty());
}

// Events 0 and 2 are ack requests; deliveries keep the order of the chunk.
TEST_F(Storage, TwoMessagesInOneChunkAreDispatchedInOrder) {
  Feed(Data("Srv", 1, "first") + Data("Srv", 2, "second"));
  ASSERT_EQ(events_.size(), 4);
  EXPECT_EQ(events_[1], QStringLiteral("data 7 Viewer1 1 first"));
  EXPECT_EQ(events_[3], QStringLiteral("data 7 Viewer1 2 second"));
}

// The 358-byte message arrives as exactly its 13-byte header, then 200 bytes, then the remaining
// 145. Only the last piece completes it.
TEST_F(Storage, AMessageOverThreeChunksIsDispatchedOnceAfterTheThird) {
  const QByteArray m = Data("Srv", 5, QByteArray(300, 'z'));
  Feed(m.first(13));
  Feed(m.sliced(13, 200));
  EXPECT_TRUE(events_.isEmpty());
  EXPECT_TRUE(storage_.HasPartial(kConn));
  Feed(m.sliced(213) + Data("Srv", 6, "next"));  // the rest and the next message in one chunk
  ASSERT_EQ(events_.size(), 4);
  EXPECT_TRUE(events_[1].startsWith(QStringLiteral("data 7 Viewer1 5 zzz")));
  EXPECT_EQ(events_[3], QStringLiteral("data 7 Viewer1 6 next"));
  EXPECT_FALSE(storage_.HasPartial(kConn));
}

// The 60 s run from the first piece: the second piece at 59.999 s still joins. At 61 s the partial
// is dropped, and the rest, which does not start with a valid header, is discarded rather than
// read as a message.
TEST_F(Storage, PiecesOlderThan60SecondsAreDroppedAndTheNextChunkMustStartAMessage) {
  const QByteArray m = Data("Srv", 5, QByteArray(300, 'z'));
  Feed(m.first(100));
  clock_.advanceMs(59'999);
  Feed(m.sliced(100, 100));
  clock_.advanceMs(1'001);  // 61 s after the first piece
  Feed(m.sliced(200));
  EXPECT_TRUE(events_.isEmpty());
  EXPECT_FALSE(storage_.HasPartial(kConn));
  Feed(Data("Srv", 6, "fresh"));
  EXPECT_EQ(events_.last(), QStringLiteral("data 7 Viewer1 6 fresh"));
}

// No further Feed happens: the partial must vanish within 5 s of real time while qWaitFor runs the
// event loop.
TEST(TLongMsgStorage, TheTimerFreesAnAbandonedPiece) {
  TManualClock clock(kNow);
  TLongMsgStorage storage(true, clock, 30);
  storage.Feed(1, QString(), Data("Srv", 5, QByteArray(300, 'z')).first(50));
  ASSERT_TRUE(storage.HasPartial(1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !storage.HasPartial(1); }, 5000));
}

// The first chunk ends with 12 of the 13 header bytes, so that message cannot start. The next
// chunk, which begins mid-header, is lost whole, including the complete "also lost" message. A
// chunk starting with a header works again.
TEST_F(Storage, AHeaderSplitBetweenChunksLosesItsMessageAndTheNextChunk) {
  const QByteArray lost = Data("Srv", 2, "lost");
  Feed(Data("Srv", 1, "kept") + lost.first(12));
  Feed(lost.sliced(12) + Data("Srv", 3, "also lost"));
  Feed(Data("Srv", 4, "after"));
  QStringList delivered = events_.filter(QStringLiteral("data"));
  EXPECT_EQ(delivered, QStringList({"data 7 Viewer1 1 kept", "data 7 Viewer1 4 after"}));
}

// Partials are kept per connection, so interleaved pieces on 7 and 8 complete separately,
// delivered in order of completion. After DropPartial(9) the rest of 9's message is not a
// continuation, and the count stays at the two ack-and-data pairs.
TEST_F(Storage, ConnectionsAreCutSeparately) {
  const QByteArray a = Data("Srv", 1, "from seven");
  const QByteArray b = Data("Srv", 2, "from eight");
  Feed(a.first(30));
  storage_.Feed(8, QString(), b.first(30));
  storage_.Feed(8, QString(), b.sliced(30));
  Feed(a.sliced(30));
  EXPECT_EQ(events_.filter(QStringLiteral("data")), QStringList({"data 8 Viewer1 2 from eight", "data 7 Viewer1 1 from seven"}));
  storage_.Feed(9, QString(), a.first(30));
  storage_.DropPartial(9);
  storage_.Feed(9, QString(), a.sliced(30));  // no longer a continuation: discarded
  EXPECT_EQ(events_.size(), 4);
}

TEST_F(Storage, InvalidHeadersAreRejected) {
  const QByteArray good = link::LinkTestMessage();
  // The link test message is a bare 13-byte header; validation returns the announced length.
  EXPECT_EQ(storage_.ValidateHeader(good, 0), std::optional<quint32>(13));
  EXPECT_FALSE(storage_.ValidateHeader(good.first(12), 0));
  QByteArray badType = good;
  // 5 at offset 12 is not an accepted type.
  badType[12] = 5;
  QByteArray badComplement = good;
  badComplement[7] = 0;
  QByteArray badCheck = good;
  badCheck[9] = 0;
  for (const QByteArray& bad : {badType, badComplement, badCheck}) {
    EXPECT_FALSE(storage_.ValidateHeader(bad, 0)) << Hex(bad).toStdString();
  }
  // L = 12 carries a valid complement and check but is below the header's own size.
  QByteArray twelve = IntToBytesBE(12) + IntToBytesBE(~12u) + TSockCRC().HeaderCheck(12) + QByteArray(1, '\0');
  // A length below 13 cannot even hold the header.
  EXPECT_FALSE(storage_.ValidateHeader(twelve, 0));
  // The header is validated where the next message must start.
  EXPECT_EQ(storage_.ValidateHeader(QByteArray("xyz") + good, 3), std::optional<quint32>(13));
}

// 16 MiB (16u << 20) is the largest length accepted; one byte more and a length near 4 GiB are
// refused. Feeding the huge header keeps no partial.
TEST_F(Storage, LengthsAbove16MiBAreInvalid) {
  const auto header = [](quint32 length) {
    return IntToBytesBE(length) + IntToBytesBE(~length) + TSockCRC().HeaderCheck(length) + QByteArray(1, '\0');
  };
  EXPECT_EQ(storage_.ValidateHeader(header(16u << 20), 0), std::optional<quint32>(16u << 20));
  EXPECT_FALSE(storage_.ValidateHeader(header((16u << 20) + 1), 0));
  EXPECT_FALSE(storage_.ValidateHeader(header(0xFFFFFFF0u), 0));
  Feed(header(0xFFFFFFF0u));
  EXPECT_FALSE(storage_.HasPartial(kConn));
}

// A valid ack is 17 bytes, so 18 is rejected, and a 40-byte data body is too short. The
// registration kinds must match the authentication setting: with authentication off the form with
// login is ignored, with it on the plain one is. An accepted authenticated registration yields
// only the checker's event, no register event.
TEST_F(Storage, WrongLengthsPerTypeAreIgnored) {
  const QByteArray registration = TMsgCreator("Viewer1").RegistrationMessage();
  const QByteArray authRegistration = TMsgCreator("Viewer1", "op", "pw").RegistrationMessage();
  const QByteArray ack18 = Message(2, QByteArray(1, 'c'));  // 13 + 1 + 4
  const QByteArray data57 = Message(0, QByteArray(40, '\0'));
  const QByteArray service23 = Message(4, QByteArray(6, '\0'));
  Feed(authRegistration);  // authentication is off
  for (const QByteArray& m : {ack18, data57, service23}) Feed(m);
  EXPECT_TRUE(events_.isEmpty()) << events_.join('|').toStdString();

  storage_.SetAuthentication(true);
  storage_.OnViewerAuth = [this](int c, const QByteArray& client, const QString&, const QByteArray&, const QByteArray&) {
    events_ << QStringLiteral("auth %1 %2").arg(c).arg(QString::fromLatin1(client));
    return false;
  };
  Feed(registration);  // authentication is on
  EXPECT_TRUE(events_.isEmpty());
  Feed(authRegistration);
  EXPECT_EQ(events_, QStringList{"auth 7 Viewer1"});
}

TEST_F(Storage, AcknowledgementsAndLinkTests) {
  // An ack is its header plus the four CRC bytes it answers, reported as hex.
  Feed(link::AckHeader() + QByteArray("\x01\x02\x03\x04", 4));
  EXPECT_EQ(events_, QStringList{"ack 7 01020304"});
  events_.clear();
  // Link tests raise no event but do not stop the chunk: the data after them still gives its ack
  // request and delivery.
  Feed(link::LinkTestMessage() + link::LinkTestMessage() + Data("Srv", 9, "after"));
  EXPECT_EQ(events_.last(), QStringLiteral("data 7 Viewer1 9 after"));
  EXPECT_EQ(events_.size(), 2);
}

// Byte 20 breaks the registration CRC, and a name of blanks only is refused. Leading blanks and
// NUL padding are trimmed, so "  Viewer1" registers as Viewer1.
TEST_F(Storage, RegistrationNeedsANameAndAValidCrc) {
  QByteArray bad = TMsgCreator("Viewer1").RegistrationMessage();
  bad[20] = 'X';
  Feed(bad);
  Feed(Message(1, QByteArray(20, ' ')));  // a name of blanks only
  EXPECT_TRUE(events_.isEmpty());
  Feed(Message(1, QByteArray("  Viewer1") + QByteArray(11, '\0')));
  EXPECT_EQ(events_, QStringList{"register 7 Viewer1 10.0.0.5"});
}

// The checker registers an accepted login itself; while its verdict is to come, the chunk stops
// after the registration and Feed says how much it used.
TEST_F(Storage, AuthenticatedRegistrationGoesToTheCheckerWhichMayStopTheChunk) {
  storage_.SetAuthentication(true);
  QStringList checked;
  bool stop = false;
  storage_.OnViewerAuth = [&](int c, const QByteArray& client, const QString& address, const QByteArray& login,
                              const QByteArray& password) {
    checked << QStringLiteral("%1 %2 %3 %4 %5").arg(c).arg(QString::fromLatin1(client), address,
                                                         QString::fromLatin1(login), QString::fromLatin1(password));
    return stop;
  };
  const QByteArray reg = TMsgCreator("Viewer1", "operator1", "secret").RegistrationMessage();
  const QByteArray after = link::AckHeader() + QByteArray("\x01\x02\x03\x04", 4);
  // The checker returns false, so the whole chunk is used and the ack after the registration is
  // dispatched. No register event appears because the checker registers on its own.
  EXPECT_EQ(storage_.Feed(kConn, QStringLiteral("10.0.0.5"), reg + after), reg.size() + after.size());
  EXPECT_EQ(checked, QStringList{"7 Viewer1 10.0.0.5 operator1 secret"});
  EXPECT_EQ(events_, QStringList{"ack 7 01020304"});

  stop = true;
  events_.clear();
  // A checker returning true stops the chunk right after the registration: Feed reports only
  // reg.size(), and the ack is not dispatched.
  EXPECT_EQ(storage_.Feed(kConn, QStringLiteral("10.0.0.5"), reg + after), reg.size());
  EXPECT_TRUE(events_.isEmpty());
  // A registration completed from an incomplete message stops the same way.
  EXPECT_EQ(storage_.Feed(kConn, QStringLiteral("10.0.0.5"), reg.first(20)), 20);
  // Finishing the partial registration uses only its remaining bytes, not the ack behind it.
  EXPECT_EQ(storage_.Feed(kConn, QStringLiteral("10.0.0.5"), reg.sliced(20) + after), reg.size() - 20);
  // One check per completed registration: two whole ones and one finished from pieces.
  EXPECT_EQ(checked.size(), 3);

  // Without a checker no login checks out, and the chunk goes on.
  storage_.OnViewerAuth = nullptr;
  // With no checker the login fails, yet the chunk is not stopped and the ack behind it is
  // dispatched.
  EXPECT_EQ(storage_.Feed(kConn, QStringLiteral("10.0.0.5"), reg + after), reg.size() + after.size());
  EXPECT_EQ(events_, QStringList{"ack 7 01020304"});
}

// The difference is cut to whole minutes and must be at most ten: 659 s is 10 minutes and
// accepted, 660 s is 11 and refused, in either direction.
TEST_F(Storage, ServiceCommandsMustBeStampedWithinTenWholeMinutes) {
  struct Case {
    qint64 offsetSeconds;
    bool accepted;
  };
  for (const Case c : {Case{-659, true}, Case{-660, false}, Case{659, true}, Case{660, false}, Case{0, true}}) {
    events_.clear();
    Feed(ServiceCmd(kNow.addSecs(c.offsetSeconds), 21));
    EXPECT_EQ(events_, c.accepted ? QStringList{"service 7 21"} : QStringList{}) << c.offsetSeconds;
  }
  QByteArray badCrc = ServiceCmd(kNow, 1);
  // Changing the code after the CRC was computed makes the CRC fail, so the command is dropped.
  badCrc[17] = 2;
  events_.clear();
  Feed(badCrc);
  EXPECT_TRUE(events_.isEmpty());
}

// The stamp names the sender's wall clock: one sent just before the spring jump and read just after
// it is two minutes old, not an hour and two; in the repeated autumn hour either pass may be meant.
TEST_F(Storage, ServiceCommandStampsAcrossTheClockChangesAreTimely) {
  // firstPass is 30 minutes into the first pass of each zone's repeated hour. Sent and received
  // are real instants; only the stamp is wall time.
  for (const test::ZoneChanges& z : test::kZoneChanges) {
    const test::ScopedTimeZone zone(z.zone);
    const QDateTime jump = LocalDateTime(z.springDay, z.gapStart);
    const QDateTime firstPass = LocalDateTime(z.autumnDay, z.repeatStart.addSecs(30 * 60));
    const struct {
      QDateTime sent, received;
      bool accepted;
    } cases[] = {
        {jump.addSecs(-60), jump.addSecs(60), true},
        {jump.addSecs(-60), jump.addSecs(11 * 60), false},
        {firstPass.addSecs(3600), firstPass.addSecs(3660), true},     // both in the second pass
        {firstPass.addSecs(26 * 60), firstPass.addSecs(34 * 60), true},  // the first pass, then the second
        {firstPass.addSecs(-40 * 60), firstPass.addSecs(3600), false},
    };
    // In the fourth case the wall clock reads 56 minutes into the hour, then 4 minutes after it,
    // having gone back 52 minutes in 8 real ones, and is still accepted. In the last case the wall
    // clocks differ by 40 minutes, so it is refused.
    for (const auto& c : cases) {
      // The receiver's clock is set to the receive instant for each case; the stamp is built from
      // the send instant.
      clock_.set(c.received);
      events_.clear();
      Feed(ServiceCmd(c.sent, 21));
      EXPECT_EQ(events_, c.accepted ? QStringList{"service 7 21"} : QStringList{})
          << z.zone << " " << c.sent.toString(Qt::ISODateWithMs).toStdString() << " received "
          << c.received.toString(Qt::ISODateWithMs).toStdString();
    }
  }
}

}  // namespace
}  // namespace portiva
