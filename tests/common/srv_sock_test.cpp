// TSrvSock over loopback against raw link peers: registration and its rules, the registration
// watchdog, queues with acknowledgement, round robin, resend, forwarding, service commands, the
// restart that keeps queued messages, and the gate on unregistered and refused connections.
#include "common/srv_sock.h"

#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "common/byte_text.h"
#include "common/crc32.h"
#include "common/local_time.h"
#include "common/msg_creator.h"
#include "tests/common/link_peer.h"

namespace portiva {
namespace {

using test::LinkPeer;

// The manual clock starts at this instant, and ServiceCmd stamps the tests' service commands with
// the same one.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9));
constexpr int kShort = 150;         // ms: the shortened resend interval
constexpr int kRegistration = 1000;  // ms: the shortened registration limit

// Builds a service command from link::ServiceCmdTemplate. It writes the stamp as whole seconds
// (WallClockMs / 1000) big-endian into the four bytes from offset 13 and the code into offset 17.
// PutCRC32 runs last, so the checksum goes in after both edits.
QByteArray ServiceCmd(const QDateTime& stamp, quint8 code) {
  QByteArray m = link::ServiceCmdTemplate();
  m.replace(13, 4, IntToBytesBE(quint32(WallClockMs(stamp) / 1000)));
  m[17] = char(code);
  TCRC32().PutCRC32(m);
  return m;
}

class SrvSockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the registration limit and resend interval are shortened; the other two timings are
    // long enough not to fire during a test.
    server_ = std::make_unique<TSrvSock>(clock_, TSrvSockTimings{kRegistration, kShort, 600'000, 60'000});
    // log_ collects every log line and recMsgs_ every message delivered to the server, as "client
    // proto data".
    QObject::connect(server_.get(), &TSrvSock::log, [this](const QString& line) { log_ << line; });
    QObject::connect(server_.get(), &TSrvSock::recMsg, [this](const QString& client, int proto, const QByteArray& data) {
      recMsgs_ << QStringLiteral("%1 %2 %3").arg(client).arg(proto).arg(QString::fromLatin1(data));
    });
    // Port 0 lets the system pick a free port, which ListeningPort then reports.
    server_->SetPort(0);
    server_->Open();
  }

  // Connects, registers and waits for clientRegister. The spy exists before Register so the signal
  // cannot be missed. It uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void
  // function.
  std::unique_ptr<LinkPeer> Registered(const QByteArray& name) {
    auto peer = LinkPeer::Connect(server_->ListeningPort());
    QSignalSpy registered(server_.get(), &TSrvSock::clientRegister);
    peer->Register(name);
    EXPECT_TRUE(registered.wait(3000)) << name.constData();
    return peer;
  }

  // Declared before server_, which is built with it in SetUp and destroyed before it.
  TManualClock clock_{kNow};
  std::unique_ptr<TSrvSock> server_;
  QStringList log_;
  QStringList recMsgs_;
};

TEST_F(SrvSockTest, RegisteredClientGetsItsQueueOneMessagePerAcknowledgement) {
  QSignalSpy registered(server_.get(), &TSrvSock::clientRegister);
  // Queued under a lower-case name before any client exists; "Viewer1" registering later gets
  // both, so names match regardless of case.
  server_->Send(QStringLiteral("viewer1"), 10, "first");  // queued before the client exists
  server_->Send(QStringLiteral("Viewer1"), 11, "second");
  auto peer = LinkPeer::Connect(server_->ListeningPort());
  peer->Register("Viewer1");
  ASSERT_TRUE(registered.wait(3000));
  // clientRegister carries the name as registered and the peer's address.
  EXPECT_EQ(registered[0][0].toString(), QStringLiteral("Viewer1"));
  EXPECT_EQ(registered[0][1].toString(), QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(log_.contains(QStringLiteral("Connection from [127.0.0.1]")));
  EXPECT_TRUE(log_.filter(QRegularExpression(R"(^Client \[Viewer1\] Registered \[\d+\] IP:\[127\.0\.0\.1\]$)")).size() == 1);

  ASSERT_TRUE(peer->WaitReceived(1));
  QTest::qWait(50);
  // Two messages are queued, but only one is sent until the peer acknowledges it.
  ASSERT_EQ(peer->received.size(), 1u);  // the second waits for the acknowledgement
  EXPECT_EQ(peer->received[0].sender, QByteArray("Srv"));
  EXPECT_EQ(peer->received[0].data, QByteArray("first"));
  // An acknowledgement names the message by the CRC it arrived with.
  peer->Ack(peer->received[0].crc);
  ASSERT_TRUE(peer->WaitReceived(2));
  EXPECT_EQ(peer->received[1].cmdId, 11);
  peer->Ack(peer->received[1].crc);
  EXPECT_TRUE(QTest::qWaitFor([&] { return server_->QueuedFor(QStringLiteral("Viewer1")) == 0; }, 3000));
}

TEST_F(SrvSockTest, DataForTheServerIsDeliveredAndAcknowledged) {
  auto peer = Registered("Viewer1");
  // An empty payload with proto 109: the acknowledgement returns the sent CRC, and recMsgs_ shows
  // the empty data after a trailing space.
  const QByteArray crc = peer->SendData("Viewer1", "Srv", 109, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !peer->acks.isEmpty(); }, 3000));
  EXPECT_EQ(peer->acks[0], crc);
  EXPECT_EQ(recMsgs_, QStringList{"Viewer1 109 "});
}

// Names differing only in case are one client: the newer connection stays and the older is closed.
TEST_F(SrvSockTest, ASecondClientOfTheSameNameInOtherLettersReplacesTheFirst) {
  auto first = Registered("Viewer1");
  auto second = Registered("VIEWER1");
  EXPECT_TRUE(first->WaitClosed());
  EXPECT_TRUE(second->IsOpen());
  EXPECT_EQ(server_->ClientCount(), 1);
  server_->Send(QStringLiteral("viewer1"), 10, "to the second");
  ASSERT_TRUE(second->WaitReceived(1));
  EXPECT_EQ(second->received[0].data, QByteArray("to the second"));
}

TEST_F(SrvSockTest, WebApiNamesAreAcceptedOnlyWhereWebApiIsActivated) {
  struct Case {
    bool webApiActivated;
    QByteArray name;
    bool accepted;
  };
  // The webAPI prefix is matched case-sensitively. "webapi-1" counts as an ordinary name, and with
  // webAPI activated ordinary names are refused.
  const Case cases[] = {{false, "webAPI-1", false}, {false, "webapi-1", true}, {false, "Viewer", true},
                        {true, "webAPI-1", true},   {true, "webapi-1", false}, {true, "Viewer", false}};
  for (const Case& c : cases) {
    // Each case reopens the server with its setting, connects to whatever port it now listens on,
    // and clears log_ so the refusal line found belongs to this case.
    server_->Close();
    server_->SetWebApiActivated(c.webApiActivated);
    server_->Open();
    log_.clear();
    auto peer = LinkPeer::Connect(server_->ListeningPort());
    peer->Register(c.name);
    if (c.accepted) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return server_->ClientCount() == 1; }, 3000)) << c.name.constData();
    } else {
      EXPECT_TRUE(peer->WaitClosed()) << c.name.constData();
      EXPECT_TRUE(log_.contains(QStringLiteral("Closing connection with [127.0.0.1]: wrong connection type.")));
      EXPECT_EQ(server_->ClientCount(), 0);
    }
  }
}

TEST_F(SrvSockTest, ConnectionsThatDoNotRegisterInTimeAreClosed) {
  auto silent = LinkPeer::Connect(server_->ListeningPort());
  auto late = LinkPeer::Connect(server_->ListeningPort());
  // Late registers at a third of the limit, while silent never registers.
  QTest::qWait(kRegistration / 3);
  late->Register("Late");
  EXPECT_TRUE(silent->WaitClosed());
  // By now more than the limit has passed since late connected, so late only stays open because
  // registering stopped its watchdog.
  QTest::qWait(kRegistration / 2);
  EXPECT_TRUE(late->IsOpen());
  // Exactly one close line, for silent alone.
  EXPECT_TRUE(log_.filter(QRegularExpression(R"(^Close connection \[\d+\]\.$)")).size() == 1);
}

TEST_F(SrvSockTest, TwoClientsAreServedInTurn) {
  std::vector<QByteArray> order;
  auto a = Registered("A");
  auto b = Registered("B");
  for (int i = 1; i <= 3; ++i) {
    server_->Send(QStringLiteral("A"), 10, "A" + QByteArray::number(i));
    server_->Send(QStringLiteral("B"), 10, "B" + QByteArray::number(i));
  }
  for (LinkPeer* peer : {a.get(), b.get()}) {
    // Runs queued so that received.back() is read after this readyRead has been handled; the next
    // message can only follow that acknowledgement.
    QObject::connect(&peer->socket(), &QTcpSocket::readyRead, &peer->socket(), [&order, peer] {
      // Acknowledge after recording, so the next message can only follow this one.
      QMetaObject::invokeMethod(&peer->socket(), [&order, peer] {
        const auto& last = peer->received.back();
        order.push_back(last.data);
        peer->Ack(last.crc);
      }, Qt::QueuedConnection);
    });
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 6; }, 5000));
  // Each client has three queued, yet they alternate, one message per client in turn.
  EXPECT_EQ(order, (std::vector<QByteArray>{"A1", "B1", "A2", "B2", "A3", "B3"}));
}

TEST_F(SrvSockTest, AnUnacknowledgedHeadIsSentAgainAndNothingElse) {
  auto peer = Registered("Viewer1");
  server_->Send(QStringLiteral("Viewer1"), 10, "head");
  server_->Send(QStringLiteral("Viewer1"), 10, "next");
  // With a 150 ms resend interval three copies of head arrive in about 300 ms, and next stays held
  // back behind them.
  ASSERT_TRUE(peer->WaitReceived(3));  // the first send and two resends, kShort apart
  for (const auto& m : peer->received) EXPECT_EQ(m.data, QByteArray("head"));
  peer->Ack(peer->received.back().crc);
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->received.back().data == "next"; }, 3000));
}

TEST_F(SrvSockTest, ServiceCommandsSwitchAcknowledgementsAndAnswerWithCmdIdZero) {
  auto peer = Registered("Viewer1");
  peer->autoAck = true;
  // The reply is a message with cmdId 0 whose text describes the switch.
  peer->Write(ServiceCmd(kNow, TSrvSock::kServiceStopAcks));
  ASSERT_TRUE(peer->WaitReceived(1));
  EXPECT_EQ(peer->received[0].cmdId, 0);
  EXPECT_EQ(peer->received[0].data, QByteArray("Stop receiving (do not send ack)..."));
  // The data still reaches recMsgs_, but no acknowledgement comes back while acknowledgements are
  // stopped.
  const QByteArray crc = peer->SendData("Viewer1", "Srv", 31, "x");
  ASSERT_TRUE(QTest::qWaitFor([&] { return recMsgs_.size() == 1; }, 3000));
  QTest::qWait(50);
  EXPECT_TRUE(peer->acks.isEmpty());

  peer->Write(ServiceCmd(kNow, TSrvSock::kServiceStartAcks));
  // Starting acknowledgements again sends the one withheld for the earlier message.
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->acks.contains(crc); }, 3000));
  ASSERT_TRUE(peer->WaitReceived(2));
  EXPECT_EQ(peer->received[1].data, QByteArray("Start receiving (will send ack)..."));

  // An unknown code still gets a text answer naming it.
  peer->Write(ServiceCmd(kNow, 99));
  peer->Write(ServiceCmd(kNow, TSrvSock::kServiceStatistics));
  ASSERT_TRUE(peer->WaitReceived(4));
  EXPECT_EQ(peer->received[2].data, QByteArray("unknown CmdId=99"));
  const QString statistics = QString::fromLatin1(peer->received[3].data);
  EXPECT_TRUE(QRegularExpression(QStringLiteral(
                  R"(^\r\n  Statistics:\r\n  ----------------\r\n  SrvTime = .+\r\n  RegClients:\r\n\d+ = Viewer1\r\n)"
                  R"(  SB:\r\nViewer1 = 1 items\r\n  Allocmemsize = \d+ b\. \(=\d+ Kb\.\)\r\n$)"))
                  .match(statistics)
                  .hasMatch())
      << statistics.toStdString();
}

TEST_F(SrvSockTest, RestartForgetsRegistrationsButKeepsQueuedMessages) {
  auto peer = Registered("Viewer1");
  QSignalSpy disconnected(server_.get(), &TSrvSock::clientDisconnect);
  // Sending while closed still queues the message; Open after it drops all registrations and
  // closes the old connection.
  server_->Close();
  server_->Send(QStringLiteral("Viewer1"), 10, "kept");
  server_->Open();
  EXPECT_EQ(server_->ClientCount(), 0);
  EXPECT_TRUE(peer->WaitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected.count() == 1; }, 3000));
  EXPECT_EQ(disconnected[0][0].toString(), QString());  // the registry was emptied first
  auto again = Registered("Viewer1");
  ASSERT_TRUE(again->WaitReceived(1));
  EXPECT_EQ(again->received[0].data, QByteArray("kept"));
}

TEST_F(SrvSockTest, MessagesForOtherClientsAreForwardedUnchanged) {
  auto a = Registered("A");
  auto b = Registered("B");
  // Addressed to lower-case "b", it reaches B with sender, cmdId and CRC unchanged, and A gets the
  // acknowledgement for that CRC.
  const QByteArray crc = a->SendData("A", "b", 77, "hello B");
  ASSERT_TRUE(b->WaitReceived(1));
  EXPECT_EQ(b->received[0].sender, QByteArray("A"));
  EXPECT_EQ(b->received[0].cmdId, 77);
  EXPECT_EQ(b->received[0].crc, crc);
  EXPECT_TRUE(QTest::qWaitFor([&] { return a->acks.contains(crc); }, 3000));
}

TEST_F(SrvSockTest, UnregisteredConnectionsAreNotHeard) {
  auto b = Registered("B");
  auto stranger = LinkPeer::Connect(server_->ListeningPort());
  // Nothing may come of data for the server, a relay to B, or a service command from a connection
  // that never registered.
  stranger->SendData("X", "Srv", 31, "command");
  stranger->SendData("X", "B", 31, "relay");
  stranger->Write(ServiceCmd(kNow, TSrvSock::kServiceStatistics));
  // A fixed wait, as there is no event to wait for when nothing must happen.
  QTest::qWait(100);
  EXPECT_TRUE(recMsgs_.isEmpty());
  EXPECT_TRUE(b->received.empty());
  EXPECT_TRUE(stranger->received.empty());
  EXPECT_TRUE(stranger->acks.isEmpty());
}

TEST_F(SrvSockTest, WithAuthenticationOnlyCheckedLoginsRegister) {
  server_->Close();
  server_->SetUseViewerAuth(true);
  QStringList checked;
  // The check gets the client name, its address, login and password, and returns a future verdict;
  // here it is ready at once.
  server_->SetOnViewerAuth([&](int, const QString& client, const QString& address, const QByteArray& login,
                               const QByteArray& password) {
    checked << client + ' ' + address + ' ' + QString::fromUtf8(login) + ' ' + QString::fromUtf8(password);
    return QtFuture::makeReadyFuture(login == "operator1" && password == "right");
  });
  server_->Open();
  QSignalSpy registered(server_.get(), &TSrvSock::clientRegister);

  auto refused = LinkPeer::Connect(server_->ListeningPort());
  refused->Register("Viewer1", "operator1", "wrong");
  // Data sent right after a refused login is never delivered.
  refused->SendData("Viewer1", "Srv", 31, "command");
  EXPECT_TRUE(refused->WaitClosed());
  auto plain = LinkPeer::Connect(server_->ListeningPort());
  plain->Register("Viewer2");  // the 37-byte form is not a registration here
  auto accepted = LinkPeer::Connect(server_->ListeningPort());
  accepted->Register("Viewer3", "operator1", "right");
  ASSERT_TRUE(registered.wait(3000));
  // Only the accepted login is registered, so only it receives the push.
  server_->SendToAll(10, "push");
  ASSERT_TRUE(accepted->WaitReceived(1));
  QTest::qWait(50);
  EXPECT_EQ(registered.count(), 1);
  EXPECT_EQ(server_->ClientCount(), 1);
  EXPECT_TRUE(recMsgs_.isEmpty());
  // The plain registration was never checked; only the two logins were.
  EXPECT_EQ(checked, QStringList({"Viewer1 127.0.0.1 operator1 wrong", "Viewer3 127.0.0.1 operator1 right"}));
}

// Logins whose verdicts the test gives: each check is a promise kept in order of the checks.
class SrvSockLoginTest : public SrvSockTest {
 protected:
  // Authentication is switched on between Close and Open. Each check records the client's name and
  // returns the future of a started promise, so the check stays pending until Verdict settles it.
  void SetUp() override {
    SrvSockTest::SetUp();
    server_->Close();
    server_->SetUseViewerAuth(true);
    server_->SetOnViewerAuth([this](int, const QString& client, const QString&, const QByteArray&, const QByteArray&) {
      checked_ << client;
      promises_.push_back(std::make_unique<QPromise<bool>>());
      // The promise is started so its future is running until Verdict finishes it.
      promises_.back()->start();
      return promises_.back()->future();
    });
    server_->Open();
    QObject::connect(server_.get(), &TSrvSock::loginsBlocked, [this](const QString& address, int attempts, int seconds) {
      blocks_ << QStringLiteral("%1 %2 %3").arg(address).arg(attempts).arg(seconds);
    });
  }

  // addResult comes before finish so the future completes carrying the verdict; at throws if that
  // check never began, failing the test.
  void Verdict(size_t check, bool accepted) {
    promises_.at(check)->addResult(accepted);
    promises_.at(check)->finish();
  }

  // Waits for at least count checks, then requires exactly count, so any extra check fails it.
  bool WaitChecks(int count) {
    return QTest::qWaitFor([&] { return checked_.size() >= count; }, 3000) && checked_.size() == count;
  }

  // The registration form that carries a login and password.
  static QByteArray Login(const QByteArray& name, const QByteArray& password) {
    return TMsgCreator(name, "operator1", password).RegistrationMessage();
  }

  // A data message to Srv with proto 31, the kind recMsgs_ records once delivered.
  static QByteArray DataFrom(const QByteArray& name, const QByteArray& text) {
    return TMsgCreator(name).CreateDataMsg("Srv", 31, text)->Data();
  }

  QStringList checked_;
  // Held by unique_ptr since QPromise cannot be copied, and each promise then keeps its address as
  // the vector grows.
  std::vector<std::unique_ptr<QPromise<bool>>> promises_;
  QStringList blocks_;
};

// One login attempt per connection; a refused connection's later bytes, written in the same chunk
// as its login or after it, are never looked at.
TEST_F(SrvSockLoginTest, ARefusedConnectionIsClosedAndWhatItSentIsDroppedUnread) {
  auto peer = LinkPeer::Connect(server_->ListeningPort());
  // Two logins and data in one write, so all arrive in a single chunk.
  peer->Write(Login("Viewer1", "wrong") + Login("Viewer1", "right") + DataFrom("Viewer1", "first"));
  ASSERT_TRUE(WaitChecks(1));
  // More data while the one check is still pending.
  peer->Write(DataFrom("Viewer1", "second"));
  QTest::qWait(50);
  Verdict(0, false);
  EXPECT_TRUE(peer->WaitClosed());
  QTest::qWait(50);
  // The second login in the first chunk was never checked.
  EXPECT_EQ(checked_, QStringList{"Viewer1"});
  EXPECT_EQ(server_->ClientCount(), 0);
  EXPECT_TRUE(recMsgs_.isEmpty());
}

// While the check runs the connection's bytes wait; an accepted login gets them in their order,
// and a second login on the same connection is not checked.
TEST_F(SrvSockLoginTest, AnAcceptedLoginGetsWhatItSentMeanwhile) {
  QSignalSpy registered(server_.get(), &TSrvSock::clientRegister);
  auto peer = LinkPeer::Connect(server_->ListeningPort());
  peer->Write(Login("Viewer1", "right") + DataFrom("Viewer1", "first"));
  ASSERT_TRUE(WaitChecks(1));
  // A second login and more data sent while the check runs: that login is never checked, and its
  // data is delivered after "first".
  peer->Write(Login("Viewer1", "again") + DataFrom("Viewer1", "second"));
  QTest::qWait(50);
  // Nothing is delivered before the verdict.
  EXPECT_TRUE(recMsgs_.isEmpty());
  Verdict(0, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return recMsgs_.size() == 2; }, 3000)) << recMsgs_.join('|').toStdString();
  EXPECT_EQ(recMsgs_, QStringList({"Viewer1 31 first", "Viewer1 31 second"}));
  EXPECT_EQ(registered.count(), 1);
  EXPECT_EQ(checked_.size(), 1);
}

// Five failures block the address (one signal); its next connections are closed unchecked until
// the block ends; the next block is twice as long. A connection gone before its verdict counts.
TEST_F(SrvSockLoginTest, FailedLoginsFromOneAddressAreLimited) {
  std::vector<std::unique_ptr<LinkPeer>> peers;
  for (int i = 0; i < 7; ++i) {
    peers.push_back(LinkPeer::Connect(server_->ListeningPort()));
    peers.back()->Write(Login("Viewer1", "wrong"));
    // The first five each start a check; the sixth and seventh are closed unchecked because five
    // checks are already running.
    if (i < 5) {
      ASSERT_TRUE(WaitChecks(i + 1));
    } else {
      EXPECT_TRUE(peers.back()->WaitClosed());  // running checks count against the five
    }
  }
  EXPECT_EQ(checked_.size(), 5);
  // Dropped before its verdict; the failure still counts.
  peers[4]->socket().abort();
  QTest::qWait(50);
  for (size_t i = 0; i < 5; ++i) Verdict(i, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !blocks_.isEmpty(); }, 3000));
  // The signal gives address, attempts and seconds: seven attempts, five checked and two closed,
  // and a 60-second block.
  EXPECT_EQ(blocks_, QStringList{"127.0.0.1 7 60"});

  auto blocked = LinkPeer::Connect(server_->ListeningPort());
  EXPECT_TRUE(blocked->WaitClosed());
  // The block ends on the manual clock, not on real time.
  clock_.advanceMs(60'000);
  peers.clear();
  for (int i = 0; i < 5; ++i) {
    peers.push_back(LinkPeer::Connect(server_->ListeningPort()));
    peers.back()->Write(Login("Viewer1", "wrong"));
  }
  ASSERT_TRUE(WaitChecks(10));
  for (size_t i = 5; i < 10; ++i) Verdict(i, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return blocks_.size() == 2; }, 3000));
  // The second block doubles to 120 seconds; 13 matches the seven earlier attempts, the connection
  // closed while blocked, and these five.
  EXPECT_EQ(blocks_.last(), QStringLiteral("127.0.0.1 13 120"));
}

TEST_F(SrvSockTest, LinkTestsReachEveryOpenConnection) {
  // A separate server where only the third timing is short (50 ms), which here brings link tests
  // to even an unregistered connection.
  TSrvSock server(clock_, TSrvSockTimings{60'000, 120'000, 50, 60'000});
  server.SetPort(0);
  server.Open();
  auto unregistered = LinkPeer::Connect(server.ListeningPort());
  EXPECT_TRUE(QTest::qWaitFor([&] { return unregistered->raw.contains(link::LinkTestMessage()); }, 3000));
}

TEST_F(SrvSockTest, AClientThatStopsReadingIsClosedAndNoLongerHoldsUpTheOthers) {
  constexpr int kStalled = 300;
  // The fifth timing, 300 ms, is how long a write may make no progress before the connection is
  // closed.
  TSrvSock server(clock_, TSrvSockTimings{60'000, 120'000, 600'000, 60'000, kStalled});
  QStringList log;
  QObject::connect(&server, &TSrvSock::log, [&log](const QString& line) { log << line; });
  server.SetPort(0);
  server.Open();
  QSignalSpy registered(&server, &TSrvSock::clientRegister);

  // Registers, then never reads: once the system's buffers are full no byte of a large message moves.
  QTcpSocket stalled;
  // A small read buffer that is never read: once it and the system's buffers fill, the 32 MiB
  // message stops moving.
  stalled.setReadBufferSize(4096);
  stalled.connectToHost(QHostAddress::LocalHost, server.ListeningPort());
  ASSERT_TRUE(stalled.waitForConnected(3000));
  stalled.write(TMsgCreator("Stalled").RegistrationMessage());
  ASSERT_TRUE(registered.wait(3000));
  auto reader = LinkPeer::Connect(server.ListeningPort());
  reader->Register("Reader");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.ClientCount() == 2; }, 3000));

  // 32 << 20 is 33,554,432 bytes, far more than the buffers hold.
  server.Send(QStringLiteral("Stalled"), 10, QByteArray(32 << 20, 'x'));
  QTest::qWait(50);  // the large message is being written: the next one must wait for it
  server.Send(QStringLiteral("Reader"), 10, "after");
  // "after" only arrives once the stalled client has been closed, which the log line and the count
  // of one confirm.
  ASSERT_TRUE(reader->WaitReceived(1));
  EXPECT_EQ(reader->received[0].data, QByteArray("after"));
  EXPECT_EQ(log.filter(QRegularExpression(R"(^Socket error 127\.0\.0\.1, errorcode=5\. -> Do Socket Close\.$)")).size(), 1)
      << log.join('\n').toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.ClientCount() == 1; }, 3000));
  EXPECT_EQ(server.QueuedFor(QStringLiteral("Stalled")), 1);  // kept for when it registers again

  // A peer that keeps reading is never cut, however long the whole message takes.
  reader->Ack(reader->received[0].crc);
  // 8 MiB to a peer that keeps reading may take longer than 300 ms in all, and it still gets
  // through whole.
  server.Send(QStringLiteral("Reader"), 10, QByteArray(8 << 20, 'y'));
  ASSERT_TRUE(reader->WaitReceived(2, 20'000));
  EXPECT_EQ(reader->received[1].data.size(), 8 << 20);
  EXPECT_EQ(server.ClientCount(), 1);
}

TEST_F(SrvSockTest, APortInUseLeavesTheServerInactive) {
  TSrvSock second(clock_);
  // Uses the port server_ already listens on, so Open throws and the server stays inactive,
  // reporting port 0.
  second.SetPort(server_->ListeningPort());
  EXPECT_THROW(second.Open(), std::runtime_error);
  EXPECT_FALSE(second.Active());
  EXPECT_EQ(second.ListeningPort(), 0);
}

}  // namespace
}  // namespace portiva
