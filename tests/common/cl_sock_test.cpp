// TClSock over loopback: against the real TSrvSock (registration, both directions with
// acknowledgements, messages queued while the receiver is unreachable) and against a raw listener
// (registration bytes, acknowledgement mismatch, resend, reconnect), plus its property checks.
#include "common/cl_sock.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "common/srv_sock.h"
#include "tests/common/expect_message.h"
#include "tests/common/link_peer.h"

namespace portiva {
namespace {

using test::LinkPeer;

// Start time for clock_, which every client and server in these tests shares.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9));
// Passed as the second TClSockTimings value by the tests that wait for a reconnect; the others
// pass 60'000 there.
constexpr int kReconnect = 100;  // ms

class ClSockTest : public ::testing::Test {
 protected:
  // The listener takes any free loopback port. Each accepted socket is wrapped in a LinkPeer and
  // appended to peers_ in accept order, so after a reconnect the new link is peers_[1].
  void SetUp() override {
    listener_.listen(QHostAddress::LocalHost);
    QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = listener_.nextPendingConnection()) peers_.push_back(std::make_unique<LinkPeer>(s));
    });
  }

  // Every log line goes to log_. The client registers as Viewer1, the name checked in the
  // registration bytes and as the sender the server reports.
  std::unique_ptr<TClSock> Client(TClSockTimings timings, quint16 port) {
    auto client = std::make_unique<TClSock>(clock_, timings);
    QObject::connect(client.get(), &TClSock::log, [this](const QString& line) { log_ << line; });
    client->SetAddress(QStringLiteral("127.0.0.1"));
    client->SetPort(port);
    client->SetClient(QStringLiteral("Viewer1"));
    return client;
  }

  bool WaitPeer(size_t count) { return QTest::qWaitFor([&] { return peers_.size() >= count; }, 5000); }

  TManualClock clock_{kNow};
  QTcpServer listener_;
  std::vector<std::unique_ptr<LinkPeer>> peers_;
  QStringList log_;
};

TEST_F(ClSockTest, MessagesQueuedWhileTheReceiverIsDownArriveInOrderAfterConnecting) {
  TSrvSock server(clock_);
  server.SetPort(0);
  server.Open();
  // Opening on port 0 and closing again yields a port that was free a moment ago, so the client's
  // connects fail until server.Open below.
  const quint16 port = server.ListeningPort();
  server.Close();
  server.SetPort(port);

  auto client = Client({60'000, kReconnect, 600'000, 60'000}, port);
  client->Open();
  for (const char* text : {"one", "two", "three"}) client->Send(QStringLiteral("Srv"), 31, text);
  // Two connect lines show a retry after a failed attempt, so the three messages are queued before
  // the server exists.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_.count(QStringLiteral("Connecting to 127.0.0.1:%1...").arg(port)) >= 2; }, 5000));

  QStringList received;
  QObject::connect(&server, &TSrvSock::recMsg, [&](const QString& from, int proto, const QByteArray& data) {
    received << QStringLiteral("%1 %2 %3").arg(from).arg(proto).arg(QString::fromLatin1(data));
  });
  QSignalSpy registered(&server, &TSrvSock::clientRegister);
  server.Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }, 5000));
  EXPECT_EQ(received, QStringList({"Viewer1 31 one", "Viewer1 31 two", "Viewer1 31 three"}));
  EXPECT_EQ(registered.count(), 1);
  // The queue empties only as acknowledgements come back, so AcknowledgedCount ends at 3, one per
  // message.
  ASSERT_TRUE(QTest::qWaitFor([&] { return client->QueueCount() == 0; }, 3000));
  EXPECT_EQ(client->AcknowledgedCount(), 3);
  const QString nothingToSend = QStringLiteral(u"Try.. NO-SEND. SB.Count=0 (n\u0117ra k\u0105 si\u0173sti)");
  EXPECT_TRUE(QTest::qWaitFor([&] { return log_.contains(nothingToSend); }, 3000));

  // The other way: the client acknowledges, so the server's queue drains one message at a time.
  QSignalSpy clientReceived(client.get(), &TClSock::recMsg);
  server.Send(QStringLiteral("Viewer1"), 10, "log line");
  server.Send(QStringLiteral("Viewer1"), 62, "5");
  ASSERT_TRUE(QTest::qWaitFor([&] { return clientReceived.count() == 2; }, 3000));
  // Spy arguments follow the signal's order: sender, protocol number, data.
  EXPECT_EQ(clientReceived[0][0].toString(), QStringLiteral("Srv"));
  EXPECT_EQ(clientReceived[1][1].toInt(), 62);
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.QueuedFor(QStringLiteral("Viewer1")) == 0; }, 3000));
}

TEST_F(ClSockTest, RegistrationWithAuthenticationCarriesLoginAndPassword) {
  auto client = Client({}, listener_.serverPort());
  client->SetUseViewerAuth(true);
  client->SetLogin(QStringLiteral("operator1"));
  client->SetPassword(QStringLiteral("secret"));
  QSignalSpy connected(client.get(), &TClSock::connected);
  client->Open();
  ASSERT_TRUE(WaitPeer(1));
  // With authentication the registration is 57 bytes, 20 more than the 37 awaited after the
  // reconnect below. The name starts at offset 13, and login and password each fill a 10-byte
  // field padded with NULs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return peers_[0]->raw.size() >= 57; }, 3000));
  const QByteArray reg = peers_[0]->raw;
  EXPECT_EQ(reg.size(), 57);
  EXPECT_EQ(reg.sliced(13, 7), QByteArray("Viewer1"));
  EXPECT_EQ(reg.sliced(33, 10), QByteArray("operator1") + QByteArray(1, '\0'));
  EXPECT_EQ(reg.sliced(43, 10), QByteArray("secret") + QByteArray(4, '\0'));
  EXPECT_TRUE(QTest::qWaitFor([&] { return connected.count() == 1; }, 3000));
  EXPECT_TRUE(log_.contains(QRegularExpression(R"(^Connected to 127\.0\.0\.1 \(\d+\)$)")));
}

TEST_F(ClSockTest, AMismatchedAcknowledgementSendsTheHeadAgainAtOnce) {
  // Both timers are 60 s, so a second copy can only come from the acknowledgement handling, not
  // from a timeout.
  auto client = Client({60'000, 60'000, 600'000, 60'000}, listener_.serverPort());
  client->Open();
  client->Send(QStringLiteral("Srv"), 31, "head");
  client->Send(QStringLiteral("Srv"), 31, "next");
  ASSERT_TRUE(WaitPeer(1));
  LinkPeer& peer = *peers_[0];
  ASSERT_TRUE(peer.WaitReceived(1));
  // A checksum that does not match makes the client send the head again instead of moving on.
  peer.Ack("\x01\x02\x03\x04");
  ASSERT_TRUE(peer.WaitReceived(2));
  EXPECT_EQ(peer.received[1].data, QByteArray("head"));
  EXPECT_TRUE(log_.contains(QStringLiteral("rec Ack. NOT VALID CRC")));
  // Acknowledging with the head's real checksum frees it, and only then does "next" go out.
  peer.Ack(peer.received[1].crc);
  ASSERT_TRUE(peer.WaitReceived(3));
  EXPECT_EQ(peer.received[2].data, QByteArray("next"));
  EXPECT_TRUE(log_.contains(QStringLiteral("rec Ack. Ack-crc valid. ms.Free")));
}

TEST_F(ClSockTest, AnUnacknowledgedMessageIsSentAgainWhenTheTimerRunsOut) {
  // The first timing value, 150 ms, is the resend timer. The peer never acknowledges, so the same
  // message keeps coming back.
  auto client = Client({150, 60'000, 600'000, 60'000}, listener_.serverPort());
  client->Open();
  client->Send(QStringLiteral("Srv"), 31, "again");
  ASSERT_TRUE(WaitPeer(1));
  ASSERT_TRUE(peers_[0]->WaitReceived(3));
  for (const auto& m : peers_[0]->received) EXPECT_EQ(m.data, QByteArray("again"));
}

TEST_F(ClSockTest, ReceivedDataIsAcknowledgedAndALostConnectionIsReopened) {
  auto client = Client({60'000, kReconnect, 600'000, 60'000}, listener_.serverPort());
  QSignalSpy received(client.get(), &TClSock::recMsg);
  QSignalSpy disconnected(client.get(), &TClSock::disconnected);
  client->Open();
  ASSERT_TRUE(WaitPeer(1));
  // SendData returns the checksum of the frame it wrote, which the client must send back as its
  // acknowledgement.
  const QByteArray crc = peers_[0]->SendData("Srv", "Viewer1", 13, "command line");
  ASSERT_TRUE(received.wait(3000));
  EXPECT_EQ(received[0][2].toByteArray(), QByteArray("command line"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return peers_[0]->acks.contains(crc); }, 3000));

  // Closing from the peer's side makes the client reconnect after kReconnect and register again
  // without authentication, 37 bytes.
  peers_[0]->socket().disconnectFromHost();
  ASSERT_TRUE(WaitPeer(2));  // reconnected after kReconnect
  EXPECT_GE(disconnected.count(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return peers_[1]->raw.size() >= 37; }, 3000));  // registered again
  EXPECT_TRUE(client->Online());
}

TEST_F(ClSockTest, PropertiesRefuseBadValues) {
  auto client = Client({}, 1);
  // A refused address leaves the earlier one in place, and an empty client name also makes Open
  // throw.
  ExpectThrowsMessage([&] { client->SetAddress(QStringLiteral("300.1.1.1")); }, "Invalid IP Address");
  EXPECT_EQ(client->Address(), QStringLiteral("127.0.0.1"));
  ExpectThrowsMessage([&] { client->SetClient(QString()); }, "Err in TMsgCreator.Create: bad MsgSender Length");
  ExpectThrowsMessage([&] { client->Open(); }, "Err in TMsgCreator.Create: bad MsgSender Length");
  // A recipient of 21 characters is refused, and the name is put in the message.
  ExpectThrowsMessage([&] { client->Send(QString(21, u'x'), 1, ""); },
                      "Err in TMsgCreator.CreateDataMsg: bad msgRecipient length, =" + std::string(21, 'x'));
}

TEST_F(ClSockTest, RandomClientNamesAreTwentyLettersAndDigits) {
  auto client = Client({}, 1);
  QSet<QString> names;
  // Fifty names with no repeat check both the format and that each call makes a new name.
  for (int i = 0; i < 50; ++i) {
    client->RandomClientName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-zA-Z0-9]{20}$")).match(client->Client()).hasMatch());
    names << client->Client();
  }
  EXPECT_EQ(names.size(), 50);
}

}  // namespace
}  // namespace portiva
