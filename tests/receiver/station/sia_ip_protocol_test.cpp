// SIA DC-09 against a station on loopback that checks every frame (CRC, length, sequence) and
// answers ACK, NAK, DUH, RSP, unknown data or nothing. The clock is manual; only the passes are real.
#include "receiver/station/sia_ip_protocol.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "common/byte_text.h"
#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/station/tcp_byte_link.h"
#include "tests/receiver/station/qstring_print.h"
#include "tests/receiver/station/station_peers.h"

namespace portiva {
namespace {

// The message part of the next frame; the frame's CRC and length are checked on the way.
QByteArray TakeMessage(test::TcpStation& station) {
  // TakeUntil returns whatever arrived when no CR comes within its wait, so a missing frame shows
  // up as a failed comparison rather than a hang.
  const QByteArray frame = station.TakeUntil('\r');
  EXPECT_TRUE(frame.startsWith('\n') && frame.endsWith('\r')) << frame.toStdString();
  // LF, eight header digits and CR make 10 bytes; anything shorter has no part, and returning the
  // raw bytes lets the caller's comparison fail.
  if (frame.size() < 10) return frame;
  // The part starts after the LF and the eight header digits at index 9 and leaves out the final
  // CR, hence size minus 10.
  const QByteArray part = frame.mid(9, frame.size() - 10);
  // Header digits 1 to 4 are the CRC of the part and digits 5 to 8 its length, both in hex.
  EXPECT_EQ(frame.mid(1, 4).toUShort(nullptr, 16), Crc16Arc(part)) << frame.toStdString();
  EXPECT_EQ(frame.mid(5, 4).toInt(nullptr, 16), part.size()) << frame.toStdString();
  // The header's hex digits must be uppercase.
  EXPECT_EQ(frame.mid(1, 8), frame.mid(1, 8).toUpper());
  return part;
}

// Every answer uses route R7L7, matching the receiver and line set in SetUp, whatever the account.
QByteArray Answer(const char* word, int sequence, const QByteArray& account) {
  return SiaFrame(SiaMessagePart(word, sequence, "R7L7#" + account + "[]"));
}

// The event record carries the two fields "01" and "015", which appear in every expected ADM-CID
// data block below.
std::unique_ptr<TMsCidEvent> CidEvent(const QString& account, const QString& event, int receiver = 7) {
  return std::make_unique<TMsCidEvent>(receiver, account, 7,
                                       TCidEventRecord{QDateTime(), account, event, "01", "015"});
}

class SiaIpProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.ReceiverNumber = 7;
    settings_.LineNumber = 7;
    settings_.CTFlood_VantorAccountID = "9999";
  }

  // Connects; the open link's first message, a NULL of the receiver's account, is acknowledged.
  TSiaIpProtocol& Start() {
    protocol_ = std::make_unique<TSiaIpProtocol>(
        std::make_unique<TTcpByteLink>(QStringLiteral("127.0.0.1"), station_.Port()),
        TMsSiaIpTokenEnum::ADM_CID, settings_, clock_, timings_);
    QObject::connect(protocol_.get(), &TAbstractMsProtocol::important, [this](const QString& t) { important_ << t; });
    QObject::connect(protocol_.get(), &TAbstractMsProtocol::errorText, [this](const QString& t) { errors_ << t; });
    protocol_->Transport()->Open();
    EXPECT_TRUE(station_.WaitConnections(1));
    // The NULL takes sequence 2 because it is the first message counted for account 9999.
    EXPECT_EQ(TakeMessage(station_), "\"NULL\"0002R7L7#9999[]");
    station_.Send(Answer("ACK", 2, "9999"));
    // A queue count of 0 shows the ACK matched and the NULL left the queue.
    EXPECT_TRUE(QTest::qWaitFor([&] { return protocol_->GetQueueCount() == 0; }, 3000));
    return *protocol_;
  }

  TSettings settings_;
  // Answer timeouts and pacing follow only advanceMs on this clock, while queue passes and
  // reconnects run on real 5 ms and 50 ms timers.
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(12, 0))};
  TMsTimings timings_{.queuePassMs = 5, .reconnectMs = 50, .heartbeatSecondMs = 20};
  test::TcpStation station_;
  std::unique_ptr<TSiaIpProtocol> protocol_;
  QStringList important_;
  QStringList errors_;
};

// Worked mapping: E130 becomes 1130 and R401 becomes 3401; the trouble on receiver 12 is routed
// RC, and the restore on receiver 0 is routed L7 alone. Account 1234 goes 2 then 3, while 5678 and
// ABCDEF12 each start at 2.
TEST_F(SiaIpProtocolTest, EventsGoOutAsAdmCidMessagesWithPerAccountSequenceNumbers) {
  TSiaIpProtocol& p = Start();
  p.AddToQueue(CidEvent("1234", "E130"));
  p.AddToQueue(std::make_unique<TMsComTrouble>(12, "5678", 7, "350", "00", "002"));
  p.AddToQueue(std::make_unique<TMsComRestore>(0, "1234", 7, "350", "00", "000"));
  p.AddToQueue(CidEvent("ABCDEF12", "R401"));
  const struct {
    const char* part;
    int sequence;
    const char* account;
  } expected[] = {{"\"ADM-CID\"0002R7L7#1234[#1234|1130 01 015]", 2, "1234"},
                  {"\"ADM-CID\"0002RCL7#5678[#5678|1350 00 002]", 2, "5678"},
                  {"\"ADM-CID\"0003L7#1234[#1234|3350 00 000]", 3, "1234"},
                  {"\"ADM-CID\"0002R7L7#ABCDEF12[#ABCDEF12|3401 01 015]", 2, "ABCDEF12"}};
  for (const auto& e : expected) {
    EXPECT_EQ(TakeMessage(station_), e.part);
    // Nothing more goes out until the ACK, so only one message is in flight.
    EXPECT_TRUE(station_.StaysQuiet());
    station_.Send(Answer("ACK", e.sequence, e.account));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.GetQueueCount() == 0; }, 3000));
  EXPECT_TRUE(important_.isEmpty());
}

// An ACK whose account differs only in case, or whose sequence is wrong, is not taken as an
// answer; the same part goes out again at once with its sequence unchanged, with no timeout
// needed.
TEST_F(SiaIpProtocolTest, AnAnswerForAnotherAccountOrSequenceOnlyEndsTheWait) {
  TSiaIpProtocol& p = Start();
  p.AddToQueue(CidEvent("1A2B", "E130"));
  const QByteArray part = "\"ADM-CID\"0002R7L7#1A2B[#1A2B|1130 01 015]";
  EXPECT_EQ(TakeMessage(station_), part);
  station_.Send(Answer("ACK", 2, "1a2b"));   // account case differs
  EXPECT_EQ(TakeMessage(station_), part);    // sent again at once, same sequence number
  station_.Send(Answer("ACK", 3, "1A2B"));   // other sequence number
  EXPECT_EQ(TakeMessage(station_), part);
  station_.Send(Answer("ACK", 2, "1A2B"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.GetQueueCount() == 0; }, 3000));
}

// The first three refusals, NAK or DUH alike, each cause a resend. The fourth ends the message,
// and the next event takes sequence 3 because 2 was spent on account 1234.
TEST_F(SiaIpProtocolTest, NakAndDuhResendThreeTimesThenTheMessageIsKeptAsRefused) {
  TSiaIpProtocol& p = Start();
  p.AddToQueue(CidEvent("1234", "E130"));
  p.AddToQueue(CidEvent("1234", "E131"));
  const QByteArray first = "\"ADM-CID\"0002R7L7#1234[#1234|1130 01 015]";
  for (const char* answer : {"NAK", "DUH", "NAK"}) {
    EXPECT_EQ(TakeMessage(station_), first);
    station_.Send(Answer(answer, 2, "1234"));
  }
  EXPECT_EQ(TakeMessage(station_), first);
  station_.Send(Answer("NAK", 2, "1234"));  // the fourth refusal: kept as refused, the next goes
  EXPECT_EQ(TakeMessage(station_), "\"ADM-CID\"0003R7L7#1234[#1234|1131 01 015]");
  // Entries 0 to 3 log the four answers, and entry 4 is the refusal summary.
  ASSERT_EQ(important_.size(), 5);
  // ControlCharsToText writes control bytes as text such as <LF>, as the DUH line shows.
  EXPECT_EQ(important_[0], "[MS] [SIA] Receive SIA-IP NACK:[" + ControlCharsToText(Answer("NAK", 2, "1234")) + "]");
  EXPECT_TRUE(important_[1].startsWith("[MS] [SIA] Receive SIA-IP DUH message. Ignoring. Msg:[<LF>"));
  EXPECT_EQ(important_[4], "[MS] [SIA] Refused by the station 4 times (NAK), kept as refused: [Account 1234] "
                           "[R7L7#1234[#1234|1130 01 015]]");
  EXPECT_EQ(p.GetQueueCount(), 1);
}

// An RSP is logged but does not end the wait, so only the 20000 ms timeout brings a resend, and
// the message stays queued.
TEST_F(SiaIpProtocolTest, RspIsOnlyLoggedAndTheWaitGoesOnUntilItsTimeout) {
  TSiaIpProtocol& p = Start();
  p.AddToQueue(CidEvent("1234", "E130"));
  const QByteArray part = "\"ADM-CID\"0002R7L7#1234[#1234|1130 01 015]";
  EXPECT_EQ(TakeMessage(station_), part);
  station_.Send(Answer("RSP", 2, "1234"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return important_.size() == 1; }, 3000));
  EXPECT_TRUE(important_[0].startsWith("[MS] [SIA] Receive SIA-IP RSP message (not implemented). Ignoring. Msg: ["));
  EXPECT_TRUE(station_.StaysQuiet());
  // 20000 ms is the answer timeout, the same one the silence test pins between 19999 and 20000 ms.
  clock_.advanceMs(20000);
  EXPECT_EQ(TakeMessage(station_), part);
  EXPECT_EQ(p.GetQueueCount(), 1);
}

// Each send waits out the full 20 s. After the third timeout the link closes with one important
// line and one error line, and on the new link the same message starts again with sequence 2.
TEST_F(SiaIpProtocolTest, SilenceMeansThreeSendsThenTheLinkIsClosedAndTheMessageStartsAgain) {
  TSiaIpProtocol& p = Start();
  QSignalSpy closes(&p, &TAbstractMsProtocol::linkClose);
  p.AddToQueue(CidEvent("1234", "E130"));
  const QByteArray part = "\"ADM-CID\"0002R7L7#1234[#1234|1130 01 015]";
  for (int send = 0; send < 3; ++send) {
    EXPECT_EQ(TakeMessage(station_), part) << send;
    clock_.advanceMs(19999);
    // Quiet at 19999 ms shows the resend waits for the whole timeout.
    EXPECT_TRUE(station_.StaysQuiet(20));
    clock_.advanceMs(1);
  }
  EXPECT_TRUE(closes.wait(3000));
  EXPECT_EQ(important_, QStringList{"[MS] [SIA] No Response after 3 times."});
  EXPECT_EQ(errors_, QStringList{"[MS] [SIA] No Response after 3 times."});
  // The reconnect timer opens a new connection; the queue not being empty, no NULL comes first.
  EXPECT_TRUE(station_.WaitConnections(2));
  for (int send = 0; send < 3; ++send) {
    EXPECT_EQ(TakeMessage(station_), part) << send;
    clock_.advanceMs(20000);
  }
  station_.Send(Answer("ACK", 2, "1234"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.GetQueueCount() == 0; }, 3000));
}

// Both chunks are read as Unknown, the NAK because its account is empty. Each one logs UNKNOWN
// data, emits an empty error text and brings a new connection.
TEST_F(SiaIpProtocolTest, UnreadableAnswersCloseTheLink) {
  const QByteArray chunks[] = {"garbage\r", Answer("NAK", 2, "")};
  Start();
  // Start made the first connection.
  int connections = 1;
  for (const QByteArray& chunk : chunks) {
    important_.clear();
    errors_.clear();
    station_.Send(chunk);
    EXPECT_TRUE(station_.WaitConnections(++connections)) << chunk.toStdString();
    ASSERT_EQ(important_.size(), 1);
    EXPECT_EQ(important_[0], "[MS] [SIA] Receive UNKNOWN data:[" + ControlCharsToText(chunk) + "]");
    EXPECT_EQ(errors_, QStringList{QString()});
    // The new link's first message is its NULL.
    EXPECT_EQ(TakeMessage(station_), QByteArray::number(connections + 1).rightJustified(4, '0').prepend("\"NULL\"") +
                                         "R7L7#9999[]");
    // The NULL counter for 9999 is not reset by a reconnect: Start used 2, so connection 2 sends 3
    // and connection 3 sends 4, which is connections + 1.
    station_.Send(Answer("ACK", connections + 1, "9999"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return protocol_->GetQueueCount() == 0; }, 3000));
  }
}

TEST_F(SiaIpProtocolTest, HeartbeatIsANullMessageOnTheReceiversAccountWhenIdle) {
  TSiaIpProtocol& p = Start();
  // The next NULLs arrive without any advanceMs, so this heartbeat runs on a real timer.
  settings_.PingInvToMonitSoft = 1;
  p.ArmHeartbeat();  // the settings applied
  EXPECT_EQ(TakeMessage(station_), "\"NULL\"0003R7L7#9999[]");
  station_.Send(Answer("ACK", 3, "9999"));
  EXPECT_EQ(TakeMessage(station_), "\"NULL\"0004R7L7#9999[]");
  // An interval of 0 stops the heartbeat, so after the last ACK the station hears nothing more.
  settings_.PingInvToMonitSoft = 0;
  p.ArmHeartbeat();  // the settings applied
  station_.Send(Answer("ACK", 4, "9999"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.GetQueueCount() == 0; }, 3000));
  EXPECT_TRUE(station_.StaysQuiet());
}

// With a 1000 ms message interval, a heartbeat queued during pacing waits in the queue without
// going out or raising waitAck. When the pacing ends it goes first, ahead of a later event.
TEST_F(SiaIpProtocolTest, AHeartbeatHeldBackByPacingGoesOutWhenThePacingEndsWithoutAnAnswerWait) {
  settings_.MsgInvToMonitSoft = 1000;
  TSiaIpProtocol& p = Start();  // the NULL of the open link paces the next send until 1 s later
  QSignalSpy waits(&p, &TAbstractMsProtocol::waitAck);
  settings_.PingInvToMonitSoft = 1;
  p.ArmHeartbeat();  // the settings applied
  // A count of 1 means the heartbeat NULL sits queued but held back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.GetQueueCount() == 1; }, 3000));
  EXPECT_TRUE(station_.StaysQuiet());
  EXPECT_EQ(waits.count(), 0);  // nothing went out, so no answer is awaited
  p.AddToQueue(CidEvent("1234", "E130"));
  clock_.advanceMs(1000);
  EXPECT_EQ(TakeMessage(station_), "\"NULL\"0003R7L7#9999[]");
  EXPECT_EQ(waits.count(), 1);
  // After this ACK the pacing applies again, so the event needs another 1000 ms before it goes
  // out.
  station_.Send(Answer("ACK", 3, "9999"));
  clock_.advanceMs(1000);
  EXPECT_EQ(TakeMessage(station_), "\"ADM-CID\"0002R7L7#1234[#1234|1130 01 015]");
}

}  // namespace
}  // namespace portiva
