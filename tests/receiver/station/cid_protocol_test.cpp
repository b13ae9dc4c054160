// The Contact ID line protocol against a TCP station on loopback: line bytes, ACK/NAK/request
// handling, repeats, heartbeat and the queue cap. The clock is manual; only the passes are real.
#include "receiver/station/cid_protocol.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/station/tcp_byte_link.h"
#include "tests/receiver/station/qstring_print.h"
#include "tests/receiver/station/station_peers.h"

namespace portiva {
namespace {

// DC4 ends every line sent to the station; ACK and NAK are the station's one-byte answers.
const QByteArray kDc4("\x14");
const QByteArray kAck("\x06");
const QByteArray kNak("\x15");

// The default receiver and line numbers 7 match SetUp, so default events give the prefix "5077".
std::unique_ptr<TMsCidEvent> CidEvent(const QString& account, const QString& event, const QString& group,
                                      const QString& zone, int receiver = 7, int line = 7) {
  return std::make_unique<TMsCidEvent>(receiver, account, line,
                                       TCidEventRecord{QDateTime(), account, event, group, zone});
}

class CidProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.ReceiverNumber = 7;
    settings_.LineNumber = 7;
  }

  // Settings and timings must be set before this call, since the protocol is built from them here.
  // The call returns only after the station has accepted the connection and the link reports open,
  // so every test starts with a live line.
  TCidProtocol& Start() {
    protocol_ = std::make_unique<TCidProtocol>(
        std::make_unique<TTcpByteLink>(QStringLiteral("127.0.0.1"), station_.Port()), settings_, clock_,
        timings_);
    QObject::connect(protocol_.get(), &TAbstractMsProtocol::important,
                     [this](const QString& text) { important_ << text; });
    QObject::connect(protocol_.get(), &TAbstractMsProtocol::errorText,
                     [this](const QString& text) { errors_ << text; });
    protocol_->Transport()->Open();
    EXPECT_TRUE(station_.WaitConnections(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return protocol_->Transport()->IsOpen(); }, 3000));
    return *protocol_;
  }

  TSettings settings_;
  // Ack timeouts and pacing follow this clock, so they move only through advanceMs and set.
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(12, 0))};
  // Short real timers keep queue passes and heartbeat seconds quick; only these need real waiting.
  TMsTimings timings_{.queuePassMs = 5, .reconnectMs = 50, .heartbeatSecondMs = 20};
  test::TcpStation station_;
  std::unique_ptr<TCidProtocol> protocol_;
  QStringList important_;
  QStringList errors_;
};

TEST_F(CidProtocolTest, EachKindOfEventBecomesItsReceiverLineAndWaitsForItsAck) {
  TCidProtocol& p = Start();
  QStringList debug;
  QObject::connect(&p, &TAbstractMsProtocol::linkDebug, [&](TByteLink* sender, const QString& text) {
    EXPECT_EQ(sender, p.Transport());
    debug << text;
  });
  p.AddToQueue(CidEvent("1234", "E130", "01", "015"));
  p.AddToQueue(std::make_unique<TMsComTrouble>(12, "ABCDEF12", 3, "350", "00", "002"));
  p.AddToQueue(std::make_unique<TMsComRestore>(0, "00FF", 9, "350", "00", "000"));
  p.AddToQueue(CidEvent("AB12", "R401", "02", "107", 99, 1));
  p.AddToQueue(CidEvent("0012AB34", "E130", "01", "015"));  // a unit's event: the last four characters
  const QList<QByteArray> expected{"5077 181234E13001015" + kDc4, "5123 18ABCDEF12E35000002" + kDc4,
                                   "5009 1800FFR35000000" + kDc4, "5991 18AB12R40102107" + kDc4,
                                   "5077 18AB34E13001015" + kDc4};
  for (const QByteArray& line : expected) {
    EXPECT_EQ(station_.TakeUntil(0x14), line);
    // Only one line is outstanding at a time; the next one waits for the station's ACK.
    EXPECT_TRUE(station_.StaysQuiet()) << "next line before the ACK: " << station_.Received().toStdString();
    station_.Send(kAck);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.GetQueueCount() == 0; }, 3000));
  EXPECT_TRUE(important_.isEmpty());
  ASSERT_GE(debug.size(), 2);
  // Control bytes appear in the debug text as names in angle brackets, and "  to:" is padded to
  // the width of "from:".
  EXPECT_EQ(debug[0], "[MS] [CID] [IP] [DEBUG]   to: [5077 181234E13001015<DC4>]");
  EXPECT_TRUE(debug.contains("[MS] [CID] [IP] [DEBUG] from: [<ACK>]"));
}

TEST_F(CidProtocolTest, UnansweredLineIsRepeatedAfterTheTimeoutAndPacingWithoutLimit) {
  settings_.MsgInvToMonitSoft = 500;
  TCidProtocol& p = Start();
  QSignalSpy waits(&p, &TAbstractMsProtocol::waitAck);
  p.AddToQueue(CidEvent("1234", "E130", "01", "015"));
  p.AddToQueue(CidEvent("1234", "E131", "01", "016"));
  const QByteArray first = "5077 181234E13001015" + kDc4;
  // The ack timeout is 2000 ms: at 1999 ms nothing is resent, and one more millisecond resends the
  // same line, with no limit on repeats.
  EXPECT_EQ(station_.TakeUntil(0x14), first);
  clock_.advanceMs(1999);
  EXPECT_TRUE(station_.StaysQuiet());
  for (int repeat = 0; repeat < 3; ++repeat) {
    clock_.advanceMs(1);
    EXPECT_EQ(station_.TakeUntil(0x14), first);
    clock_.advanceMs(1999);
  }
  ASSERT_GE(waits.size(), 4);
  EXPECT_EQ(waits.first().at(0).toInt(), 2000);
  // An ACK ends the wait, but the pacing of MsgInvToMonitSoft still holds the next line back.
  clock_.advanceMs(-1999 + 100);
  station_.Send(kAck);
  EXPECT_TRUE(station_.StaysQuiet());
  clock_.advanceMs(400);
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E13101016" + kDc4);
}

TEST_F(CidProtocolTest, RequestInTheSameChunkAsTheAckIsAnsweredBeforeTheNextLine) {
  TCidProtocol& p = Start();
  p.AddToQueue(CidEvent("1234", "E130", "01", "015"));
  p.AddToQueue(CidEvent("1234", "E131", "01", "016"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E13001015" + kDc4);
  // A request byte arriving with the ACK is answered by an ACK of its own before the next queued
  // line goes out.
  station_.Send("@" + kAck);
  EXPECT_EQ(station_.Take(1), kAck);  // the owed acknowledgement first
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E13101016" + kDc4);
  // The second line is sent but not yet acknowledged, so it is still counted in the queue.
  EXPECT_EQ(p.GetQueueCount(), 1);
  // "1100" inside a longer chunk is a request as well.
  station_.Send("xx1100yy" + kAck);
  EXPECT_EQ(station_.Take(1), kAck);
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.GetQueueCount() == 0; }, 3000));
}

TEST_F(CidProtocolTest, NakResendsTheLineThreeTimesThenKeepsItAsRefusedAndUnknownDataIsOnlyLogged) {
  TCidProtocol& p = Start();
  QSignalSpy acks(&p, &TAbstractMsProtocol::ack);
  QStringList answers;
  QObject::connect(&p, &TAbstractMsProtocol::eventAnswered,
                   [&](const TAbstractMsData&, TJournalState state, const QString& answer) {
                     answers << QString::number(int(state)) + answer;
                   });
  // With an empty queue, a NAK still emits ack and ends any wait, but nothing is logged.
  station_.Send(kNak);  // nothing queued: no log line, but the wait ends
  EXPECT_TRUE(acks.wait(3000));
  EXPECT_TRUE(important_.isEmpty());

  p.AddToQueue(CidEvent("1234", "E130", "01", "015"));
  p.AddToQueue(CidEvent("1234", "E131", "01", "016"));
  // The line is sent once and resent three times; the fourth NAK ends the retries.
  for (int send = 0; send < 4; ++send) {
    EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E13001015" + kDc4) << send;
    station_.Send(kNak);
  }
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E13101016" + kDc4);  // refused for good: the next one
  // Four "Got NACK" lines are followed by one refusal line.
  ASSERT_EQ(important_.size(), 5);
  EXPECT_EQ(important_[0], "[MS] [CID] Got NACK. 5077 181234E13001015");
  EXPECT_EQ(important_[4],
            "[MS] [CID] Refused by the station 4 times (NAK), kept as refused: [Account 1234] [5077 181234E13001015]");
  // Each entry is the numeric journal state followed by the answer text: 0 for each NAK while
  // retrying, 2 at refusal and 1 for the later ACK.
  EXPECT_EQ(answers, (QStringList{"0NAK", "0NAK", "0NAK", "2NAK"}));
  // The three bytes are logged with CR shown as <CR> and change no queue state.
  station_.Send("ok\r");
  EXPECT_TRUE(QTest::qWaitFor([&] { return important_.size() == 6; }, 3000));
  EXPECT_EQ(important_.last(), "[MS] [CID] receive unknown data(3): ok<CR>");
  EXPECT_EQ(p.GetQueueCount(), 1);  // unknown data neither acknowledges nor refuses
  station_.Send(kAck);
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.GetQueueCount() == 0; }, 3000));
  EXPECT_EQ(answers.last(), "1ACK");
}

TEST_F(CidProtocolTest, HeartbeatOnlyWhenIdleItsAckRemovesNothingAndItFollowsTheSettings) {
  timings_.heartbeatSecondMs = 100;
  TCidProtocol& p = Start();
  // The interval stays 0 until ArmHeartbeat reads the settings, so no heartbeat goes out at start.
  EXPECT_EQ(p.HeartbeatIntervalMs(), 0);
  EXPECT_TRUE(station_.StaysQuiet());

  settings_.PingInvToMonitSoft = 2;
  p.ArmHeartbeat();  // the settings applied
  // Two heartbeat seconds of 100 ms give 200.
  EXPECT_EQ(p.HeartbeatIntervalMs(), 200);
  // The heartbeat is "1011", spaces, "@", spaces and DC4, 21 bytes in all.
  const QByteArray heartbeat = "1011           @    " + kDc4;
  ASSERT_EQ(heartbeat.size(), 21);
  EXPECT_EQ(station_.Take(21), heartbeat);
  // An event queued while the heartbeat awaits its ACK waits too; the ACK then leaves it queued,
  // and no heartbeat goes out while it is there.
  p.AddToQueue(CidEvent("1234", "E130", "01", "015"));
  EXPECT_TRUE(station_.StaysQuiet());
  station_.Send(kAck);
  // The heartbeat's ACK releases the waiting event without removing it.
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E13001015" + kDc4) << "the heartbeat's ACK took the event";
  // The event is then unacknowledged, so it is resent after the 2000 ms timeout; once it is
  // acknowledged, heartbeats resume.
  clock_.advanceMs(2000);
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E13001015" + kDc4);
  station_.Send(kAck);
  EXPECT_EQ(station_.Take(21), heartbeat);
  EXPECT_EQ(p.GetQueueCount(), 0);

  settings_.PingInvToMonitSoft = 0;
  p.ArmHeartbeat();  // the settings applied
  // A setting of 0 turns the heartbeat off again.
  EXPECT_EQ(p.HeartbeatIntervalMs(), 0);
}

}  // namespace
}  // namespace portiva
