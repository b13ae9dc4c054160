// The receiver's station link over real peers: keep, replace or destroy the pair, events kept
// while the station is down and across a replacement, link state, "MS Online" and the pending
// counter; the serial transport over a socat pseudo-terminal pair. With an event journal: pending
// events replayed first and in order, the in-memory window paged from the journal, answers
// recorded, and a full journal that stops acknowledgements with one error line a minute.
#include "receiver/station/ms_station_link.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/station/cid_protocol.h"
#include "receiver/station/event_journal.h"
#include "receiver/station/sia_format.h"
#include "receiver/station/sia_ip_protocol.h"
#include "tests/receiver/station/qstring_print.h"
#include "tests/receiver/station/station_peers.h"
#include "tests/support/recording_fakes.h"

namespace portiva {
namespace {

// TakeUntil(0x14) reads one frame up to and including this terminator byte. The diagnostics show
// it as <DC4>.
const QByteArray kDc4("\x14");
const QByteArray kAck("\x06");

// Receiver and line are both 7, matching the fixture settings. The zone argument is the last
// field, and it appears at the end of each expected frame before the terminator.
std::unique_ptr<TMsComTrouble> Trouble(const QString& account, const QString& zone) {
  return std::make_unique<TMsComTrouble>(7, account, 7, "350", "00", zone);
}

// Member order matters. log_ uses dir_, clock_ and sounds_, and link_ uses settings_, log_, clock_
// and timings_, so each must be declared before it. The shortened timings make a heartbeat
// "second" 20 ms, a reconnect 50 ms and a missing CID answer 40 ms.
class MsStationLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.ReceiverNumber = 7;
    settings_.LineNumber = 7;
    settings_.CTFlood_VantorAccountID = "9999";
    UseIp(station_.Port(), TMsProtcolEnum::AdemcoCid);
    // The three lists gather lines by kind, so a test can require a message in the important list,
    // the error list, or both.
    QObject::connect(&log_, &TReceiverLog::importantMemoLine, [this](const QString& l) { important_ << l; });
    QObject::connect(&log_, &TReceiverLog::errorMemoLine, [this](const QString& l) { errors_ << l; });
    QObject::connect(&log_, &TReceiverLog::systemMemoLine, [this](const QString& l) { system_ << l; });
  }
  void UseIp(quint16 port, TMsProtcolEnum protocol) {
    settings_.MsConnectionType = TMsCommunicationTypeEnum::IP;
    settings_.MsIpAddress = "127.0.0.1";
    settings_.MsPort = port;
    settings_.MsProtocol = protocol;
  }
  // Runs the event loop for up to 3 s until any line contains text; this is a substring match, not
  // a full-line match.
  bool Logged(const QStringList& lines, const QString& text) {
    return QTest::qWaitFor([&] { return lines.filter(text).size() > 0; }, 3000);
  }

  QTemporaryDir dir_;
  TSettings settings_;
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(12, 0, 30))};
  test::RecordingSounds sounds_;
  TReceiverLog log_{dir_.path() + "/", clock_, sounds_, [](int) { return QString(); }};
  TMsTimings timings_{.queuePassMs = 5, .reconnectMs = 50, .heartbeatSecondMs = 20, .cidAckTimeoutMs = 40};
  test::TcpStation station_;
  TMsStationLink link_{settings_, log_, sounds_, clock_, timings_};
  QStringList important_, errors_, system_;
};

// The port is remembered so the station can listen on it again. The 50 ms reconnect timer then
// finds it without another ApplySettings.
TEST_F(MsStationLinkTest, EventsMadeWhileTheStationIsDownAreSentInOrderOnceItIsUp) {
  const quint16 port = station_.Port();
  station_.StopListening();
  link_.ApplySettings();
  // The system's error number and text, not Qt's.
  EXPECT_TRUE(Logged(important_, "[MS] [CID] [IP] connection error 111: Connection refused"));
  EXPECT_TRUE(Logged(errors_, "[MS] [CID] [IP] connection error 111: Connection refused"));
  EXPECT_FALSE(link_.MsLinkUp());
  // The status carries the system error number, 111, the same one shown in the log lines.
  EXPECT_EQ(link_.StatusText(), "IP socket error 111");
  EXPECT_EQ(link_.StatusColour(), TMsStatusColour::Red);

  // Events are accepted while the link is down, and all 3 count as pending.
  ASSERT_TRUE(link_.AcceptsEvents());
  for (const char* zone : {"001", "002", "003"}) link_.SendToMs(Trouble("1234", zone));
  EXPECT_EQ(link_.PendingCount(), 3);

  QSignalSpy up(&link_, &TMsStationLink::msLinkUpChanged);
  ASSERT_TRUE(station_.ListenAgain(port));
  EXPECT_TRUE(up.wait(3000));
  EXPECT_TRUE(link_.MsLinkUp());
  EXPECT_EQ(link_.StatusText(), "IP connected");
  EXPECT_TRUE(Logged(system_, QString("[MS] [CID] [IP] connected to 127.0.0.1:%1").arg(port)));
  // Each frame is acknowledged before the next is read, so the three zones must arrive one at a
  // time and in order.
  for (const char* zone : {"001", "002", "003"}) {
    EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000" + QByteArray(zone) + kDc4);
    station_.Send(kAck);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_.PendingCount() == 0; }, 3000));
}

// The settings reach a kept protocol through ApplySettings only (the dialog's Save and a reload
// apply them): its heartbeat follows the interval, and 0 stops it.
TEST_F(MsStationLinkTest, AppliedSettingsReachTheKeptProtocolsHeartbeat) {
  link_.ApplySettings();
  TAbstractMsProtocol* kept = link_.Protocol();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->HeartbeatIntervalMs(), 0);
  settings_.PingInvToMonitSoft = 3;
  EXPECT_EQ(kept->HeartbeatIntervalMs(), 0) << "a changed value alone changes nothing";
  link_.ApplySettings();
  ASSERT_EQ(link_.Protocol(), kept);
  // ApplySettings keeps the same protocol object but passes it the new interval: 3 × 20 ms = 60
  // ms.
  EXPECT_EQ(kept->HeartbeatIntervalMs(), 3 * timings_.heartbeatSecondMs);
  settings_.PingInvToMonitSoft = 0;
  link_.ApplySettings();
  EXPECT_EQ(kept->HeartbeatIntervalMs(), 0);
}

// Developer diagnostics: the blocks on the station line under "portiva.station", off by default.
QStringList* gDiagnostics = nullptr;
// Keeps only messages in the "portiva.station" category, and only while gDiagnostics points at a
// list. Outside this test nothing is stored.
void KeepStationDiagnostics(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (gDiagnostics && QByteArrayView(context.category) == "portiva.station") *gDiagnostics << text;
}

TEST_F(MsStationLinkTest, BlocksOnTheStationLineAreStationDiagnosticsWhenTurnedOn) {
  QStringList seen;
  gDiagnostics = &seen;
  // The first frame is sent with debug off, so nothing is seen. The rule is then turned on, and
  // both the ACK and the second frame are logged. The rules and the previous handler are restored
  // before the checks, so a failing check does not leave them behind for later tests.
  const QtMessageHandler previous = qInstallMessageHandler(KeepStationDiagnostics);
  link_.ApplySettings();
  ASSERT_TRUE(station_.WaitConnections(1));
  link_.SendToMs(Trouble("1234", "001"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000001" + kDc4);
  EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();

  QLoggingCategory::setFilterRules(QStringLiteral("portiva.station.debug=true"));
  station_.Send(kAck);
  link_.SendToMs(Trouble("1234", "002"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000002" + kDc4);
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(previous);
  gDiagnostics = nullptr;
  EXPECT_TRUE(seen.contains("[MS] [CID] [IP] [DEBUG] from: [<ACK>]")) << seen.join("\n").toStdString();
  EXPECT_TRUE(seen.contains("[MS] [CID] [IP] [DEBUG]   to: [5077 181234E35000002<DC4>]")) << seen.join("\n").toStdString();
}

// The first event is sent and left unanswered, and the second waits behind it. Applying unchanged
// settings keeps the same object, and both still count as pending.
TEST_F(MsStationLinkTest, UnchangedSettingsKeepThePairAndChangedOnesMoveThePendingEventsOver) {
  link_.ApplySettings();
  ASSERT_TRUE(station_.WaitConnections(1));
  TAbstractMsProtocol* first = link_.Protocol();
  link_.SendToMs(Trouble("1234", "001"));  // the station never answers these
  link_.SendToMs(Trouble("5678", "002"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000001" + kDc4);
  link_.ApplySettings();
  EXPECT_EQ(link_.Protocol(), first);
  EXPECT_EQ(link_.PendingCount(), 2);

  // Same station, other protocol: a new pair, which sends both events again with its own numbers.
  test::TcpStation sia;
  UseIp(sia.Port(), TMsProtcolEnum::SiaIp2013);
  // Changing the protocol replaces the pair. The old connection's close is logged, and both
  // pending events move over to the new station.
  link_.ApplySettings();
  ASSERT_NE(dynamic_cast<TSiaIpProtocol*>(link_.Protocol()), nullptr);
  EXPECT_TRUE(Logged(important_, QString("[MS] [CID] [IP] disconnected from 127.0.0.1:%1").arg(station_.Port())));
  EXPECT_EQ(link_.PendingCount(), 2);
  ASSERT_TRUE(sia.WaitConnections(1));
  const QList<QPair<QByteArray, QByteArray>> expected{{"\"ADM-CID\"0002R7L7#1234[#1234|1350 00 001]", "1234"},
                                                      {"\"ADM-CID\"0002R7L7#5678[#5678|1350 00 002]", "5678"}};
  for (const auto& [part, account] : expected) {
    EXPECT_EQ(sia.TakeUntil('\r'), SiaFrame(part));
    // Each frame is answered with an ACK frame naming its account, which clears that event from
    // the pending count.
    sia.Send(SiaFrame(SiaMessagePart("ACK", 2, "R7L7#" + account + "[]")));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_.PendingCount() == 0; }, 3000));
}

// After the ACK turns MS Online steady, None removes the protocol. The close is logged exactly
// once, the status is empty and black, MS Online blinks, and the queue is emptied. Later events
// are dropped: the station receives nothing.
TEST_F(MsStationLinkTest, NoneDestroysThePairReportsTheCloseAndDiscardsEvents) {
  QSignalSpy blinking(&link_, &TMsStationLink::msOnlineChanged);
  link_.ApplySettings();
  ASSERT_TRUE(station_.WaitConnections(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return link_.MsLinkUp(); }, 3000));
  link_.SendToMs(Trouble("1234", "001"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000001" + kDc4);
  station_.Send(kAck);
  ASSERT_TRUE(blinking.wait(3000));  // the answer makes it steady
  EXPECT_FALSE(link_.MsOnlineBlinking());

  settings_.MsConnectionType = TMsCommunicationTypeEnum::None;
  link_.ApplySettings();
  EXPECT_TRUE(important_.filter("[MS] [CID] [IP] disconnected from").size() == 1);
  EXPECT_FALSE(link_.MsLinkUp());
  EXPECT_EQ(link_.Protocol(), nullptr);
  EXPECT_FALSE(link_.AcceptsEvents());
  EXPECT_EQ(link_.StatusText(), "");
  EXPECT_EQ(link_.StatusColour(), TMsStatusColour::Black);
  EXPECT_TRUE(link_.MsOnlineBlinking());
  EXPECT_EQ(link_.PendingCount(), 0);
  link_.SendToMs(Trouble("1234", "002"));  // discarded
  EXPECT_TRUE(station_.StaysQuiet());
}

// Worked trace from the starting time of 12:00:30. The unanswered frame sounds at once. The +40 ms
// resend stays in minute 00, so there is no sound. At +60 s the minute is 01, so it sounds. At +1
// h it is 13:01:30, minute 01 again, so there is no sound. The next +60 s reaches minute 02 and it
// sounds, for 3 sounds in all.
TEST_F(MsStationLinkTest, MsOnlineBlinksWhenAnAnswerIsLateAndSoundsOncePerClockMinute) {
  link_.ApplySettings();
  ASSERT_TRUE(station_.WaitConnections(1));
  QSignalSpy blinking(&link_, &TMsStationLink::msOnlineChanged);
  link_.SendToMs(Trouble("1234", "001"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000001" + kDc4);
  station_.Send(kAck);
  ASSERT_TRUE(blinking.wait(3000));
  EXPECT_EQ(blinking.takeFirst().at(0).toBool(), false);

  link_.SendToMs(Trouble("1234", "002"));  // no answer this time
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000002" + kDc4);
  ASSERT_TRUE(blinking.wait(3000));
  EXPECT_EQ(blinking.takeFirst().at(0).toBool(), true);
  EXPECT_EQ(sounds_.played, QList<int>{6});  // the first late answer sounds, in any minute
  // Repeats within the same clock minute blink on without a sound; the next minute sounds again.
  clock_.advanceMs(timings_.cidAckTimeoutMs);
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000002" + kDc4);
  QTest::qWait(3 * timings_.cidAckTimeoutMs);
  EXPECT_EQ(sounds_.played.size(), 1);
  clock_.advanceMs(60'000);
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000002" + kDc4);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sounds_.played.size() == 2; }, 3000));
  // The clock minute is the minute of the hour: an hour later it is the same minute.
  clock_.advanceMs(3'600'000);
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000002" + kDc4);
  QTest::qWait(3 * timings_.cidAckTimeoutMs);
  EXPECT_EQ(sounds_.played.size(), 2);
  clock_.advanceMs(60'000);
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000002" + kDc4);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sounds_.played.size() == 3; }, 3000));
  station_.Send(kAck);
  ASSERT_TRUE(blinking.wait(3000));
  EXPECT_FALSE(link_.MsOnlineBlinking());
}

// The event left unanswered at the IP station is carried over to the serial pair. It is the first
// frame read there.
TEST_F(MsStationLinkTest, SerialLinkSpeaksContactIdOverAPseudoTerminalAt9600Baud) {
  test::SerialStation serial;
  ASSERT_TRUE(serial.Ready());
  link_.ApplySettings();
  ASSERT_TRUE(station_.WaitConnections(1));
  link_.SendToMs(Trouble("1234", "001"));  // pending at the IP station, which never answers

  // IP to COM replaces the pair; the protocol is Contact ID whatever MsProtocol says.
  settings_.MsConnectionType = TMsCommunicationTypeEnum::COM;
  // SiaIp2013 is set on purpose. Over COM the link still builds a Contact ID protocol.
  settings_.MsProtocol = TMsProtcolEnum::SiaIp2013;
  settings_.MsComPort = serial.ReceiverPortName();
  link_.ApplySettings();
  ASSERT_NE(dynamic_cast<TCidProtocol*>(link_.Protocol()), nullptr);
  EXPECT_TRUE(link_.MsLinkUp());
  EXPECT_EQ(link_.StatusText(), serial.ReceiverPortName() + " opened");
  EXPECT_TRUE(Logged(system_, "[MS] [CID] [COM] Port " + serial.ReceiverPortName() + " opened"));
  EXPECT_EQ(serial.TakeUntil(0x14), "5077 181234E35000001" + kDc4);
  serial.Send(kAck);
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_.PendingCount() == 0; }, 3000));
  link_.SendToMs(Trouble("1234", "002"));
  EXPECT_EQ(serial.TakeUntil(0x14), "5077 181234E35000002" + kDc4);
  serial.Send(kAck);
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_.PendingCount() == 0; }, 3000));

  // Kept when unchanged: an open serial port reports "opened" once more.
  system_.clear();
  TAbstractMsProtocol* kept = link_.Protocol();
  link_.ApplySettings();
  EXPECT_EQ(link_.Protocol(), kept);
  // The pair is kept, and a fresh "Port ... opened" line is logged for the open port, exactly one.
  EXPECT_EQ(system_.filter("[COM] Port").size(), 1);

  settings_.MsConnectionType = TMsCommunicationTypeEnum::None;
  link_.ApplySettings();
  EXPECT_TRUE(Logged(important_, "[MS] [CID] [COM] disconnected. Port [" + serial.ReceiverPortName() + "] closed"));
}

// Stop closes the pseudo-terminals under the open port. The link must notice on its own, report
// the failure in both lists, and keep new events until Start brings the device back.
TEST_F(MsStationLinkTest, SerialDeviceThatGoesAwayIsReportedAndReopenedOnceItIsBack) {
  test::SerialStation serial;
  ASSERT_TRUE(serial.Ready());
  settings_.MsConnectionType = TMsCommunicationTypeEnum::COM;
  settings_.MsComPort = serial.ReceiverLinkName();
  link_.ApplySettings();
  ASSERT_TRUE(link_.MsLinkUp());

  serial.Stop();  // the pseudo-terminals close, as an unplugged USB adapter would
  ASSERT_TRUE(QTest::qWaitFor([&] { return !link_.MsLinkUp(); }, 3000));
  EXPECT_EQ(link_.StatusText(), settings_.MsComPort + " closed");
  EXPECT_EQ(link_.StatusColour(), TMsStatusColour::Red);
  const QString failed = "[MS] [CID] [COM] !! SERIAL PORT " + settings_.MsComPort + " FAILED: ";
  EXPECT_TRUE(Logged(important_, failed));
  EXPECT_TRUE(Logged(errors_, failed));
  link_.SendToMs(Trouble("1234", "001"));  // kept until the device is back

  ASSERT_TRUE(serial.Start());
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_.MsLinkUp(); }, 3000));
  EXPECT_EQ(link_.StatusText(), settings_.MsComPort + " opened");
  EXPECT_EQ(serial.TakeUntil(0x14), "5077 181234E35000001" + kDc4);
  serial.Send(kAck);
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_.PendingCount() == 0; }, 3000));
}

// The port path does not exist in the temporary directory. At least three error lines within 3 s
// show that the 50 ms reconnect timer keeps retrying.
TEST_F(MsStationLinkTest, SerialPortThatCannotBeOpenedIsTriedAgainByTheReconnectTimer) {
  settings_.MsConnectionType = TMsCommunicationTypeEnum::COM;
  settings_.MsComPort = dir_.path() + "/noSuchPort";
  link_.ApplySettings();
  const QString text = "[MS] [CID] [COM] !! CAN NOT OPEN SERIAL PORT " + settings_.MsComPort;
  EXPECT_TRUE(QTest::qWaitFor([&] { return errors_.filter(text).size() >= 3; }, 3000));
  EXPECT_FALSE(link_.MsLinkUp());
  EXPECT_EQ(link_.StatusText(), settings_.MsComPort + " closed");
  EXPECT_EQ(link_.StatusColour(), TMsStatusColour::Red);
}


// The journal is opened in SetUp and attached before any test calls ApplySettings. Each test
// therefore starts with the link reading from it.
class JournaledStationLinkTest : public MsStationLinkTest {
 protected:
  void SetUp() override {
    MsStationLinkTest::SetUp();
    ASSERT_TRUE(journal_.Open());
    link_.AttachJournal(journal_);
  }
  // Commits before querying and fails the test if the commit fails.
  std::vector<TJournalRow> Rows() {
    EXPECT_TRUE(journal_.Commit());
    return journal_.Query({});
  }

  TEventJournal journal_{dir_.path() + "/Events.db", clock_};
};

// The journal is seeded with three rows, and the middle one is answered, so ApplySettings loads 2
// pending rows. 4444 then makes 3. 1111 is acknowledged. 3333 is refused on its first send and on
// three resends, 4 sends in all, and is kept as Refused. 4444 is acknowledged last.
TEST_F(JournaledStationLinkTest, PendingRowsGoFirstInOrderAndAnswersAreRecorded) {
  journal_.Append(*Trouble("1111", "001"));
  const auto delivered = journal_.Append(*Trouble("2222", "002"));
  journal_.Append(*Trouble("3333", "003"));
  journal_.MarkAnswered(*delivered, TJournalState::Delivered, "ACK");
  ASSERT_TRUE(journal_.Commit());

  link_.ApplySettings();
  EXPECT_EQ(link_.PendingCount(), 2);
  link_.SendToMs(Trouble("4444", "004"));
  EXPECT_EQ(link_.PendingCount(), 3);
  for (const char* line : {"5077 181111E35000001", "5077 183333E35000003", "5077 184444E35000004"}) {
    EXPECT_EQ(station_.TakeUntil(0x14), QByteArray(line) + kDc4);
    // 0x15 is the NAK byte; the journal records it as the answer "NAK".
    station_.Send(line == QByteArray("5077 183333E35000003") ? QByteArray("\x15") : kAck);
    if (line == QByteArray("5077 183333E35000003")) {
      for (int resend = 0; resend < 3; ++resend) {
        EXPECT_EQ(station_.TakeUntil(0x14), QByteArray(line) + kDc4);
        station_.Send("\x15");
      }
    }
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_.PendingCount() == 0; }, 3000));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].State, TJournalState::Delivered);
  EXPECT_EQ(rows[0].Answer, "ACK");
  EXPECT_EQ(rows[0].Sends, 1);
  EXPECT_EQ(rows[2].State, TJournalState::Refused);
  EXPECT_EQ(rows[2].Answer, "NAK");
  EXPECT_EQ(rows[2].Sends, 4);
  EXPECT_EQ(rows[3].State, TJournalState::Delivered);
  EXPECT_EQ(important_.filter("Refused by the station 4 times (NAK), kept as refused: [Account 3333]").size(), 1);
}

// 120 events are made while the station is down. All count as pending, but only 50 sit in the
// protocol's queue. The other 70 are paged in from the journal. Accounts run 0000 to 0077 in hex,
// so order can be checked frame by frame.
TEST_F(JournaledStationLinkTest, BeyondTheWindowEventsWaitInTheJournalAndAllGoOutInOrder) {
  // A window of 50 instead of 1,000 keeps the round trips few.
  TMsTimings small = timings_;
  small.queueWindow = 50;
  TMsStationLink link(settings_, log_, sounds_, clock_, small);
  link.AttachJournal(journal_);
  const int total = 120;
  const quint16 port = station_.Port();
  station_.StopListening();
  link.ApplySettings();
  for (int i = 0; i < total; ++i) link.SendToMs(Trouble(QString::asprintf("%.4X", i), "001"));
  EXPECT_EQ(link.PendingCount(), total);
  EXPECT_EQ(link.Protocol()->GetQueueCount(), small.queueWindow);
  ASSERT_TRUE(station_.ListenAgain(port));
  for (int i = 0; i < total; ++i) {
    const QByteArray line = "5077 18" + QString::asprintf("%.4X", i).toLatin1() + "E35000001" + kDc4;
    ASSERT_EQ(station_.TakeUntil(0x14), line) << i;
    station_.Send(kAck);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return link.PendingCount() == 0 && journal_.PendingCount() == 0; }, 3000));
}

// With a capacity of 2, the first two unit events are acknowledged. 3333 and 4444 get no
// acknowledgement, and the pending count stays at 2, so neither was queued. A single error line is
// logged for both.
TEST_F(JournaledStationLinkTest, AFullJournalStopsAcknowledgementsWithOneErrorLineAMinute) {
  settings_.EventJournalCapacity = 2;
  station_.StopListening();
  link_.ApplySettings();
  int acks = 0;
  // Unit 1 marks the event as coming from a unit. The acknowledgement is registered through the
  // link right after the event.
  auto unitEvent = [&](const QString& account) {
    auto data = Trouble(account, "001");
    data->Unit = 1;
    link_.SendToMs(std::move(data));
    link_.AfterDurable([&] { ++acks; });
  };
  unitEvent("1111");
  unitEvent("2222");
  ASSERT_TRUE(QTest::qWaitFor([&] { return acks == 2; }, 3000));
  unitEvent("3333");
  unitEvent("4444");
  QTest::qWait(30);
  EXPECT_EQ(acks, 2);
  EXPECT_EQ(link_.PendingCount(), 2);
  const QString line = "Event journal cannot keep events (it holds 2 pending events, its capacity): events from "
                       "units are not acknowledged until it can";
  EXPECT_EQ(errors_.filter(line).size(), 1);
  // The receiver's own events have nobody to repeat them: they are queued all the same.
  link_.SendToMs(Trouble("9999", "002"));
  EXPECT_EQ(link_.PendingCount(), 3);
  // After 61,000 ms, more than a minute has passed, so the next refused unit event logs a second
  // error line. The acknowledgement count still stays at 2.
  clock_.advanceMs(61'000);
  unitEvent("5555");
  EXPECT_TRUE(QTest::qWaitFor([&] { return errors_.filter(line).size() == 2; }, 3000));
  EXPECT_EQ(acks, 2);
}

}  // namespace
}  // namespace portiva
