// The receiver core over real loopback sockets and a real data folder: start-up, ACK/NACK over UDP
// and TCP, connection lifetime.
#include "receiver/app/receiver_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/registry/unit_struct.h"
#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

using test::Plain;

// Start time of the manual clock; the log file name 2026-03-05.log and the time bytes of the ACK
// below both follow from it.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9));

// Each test gets its own temporary data folder and freshly reset settings. The core is built only
// by Start, so a test can place files in the folder first.
class ReceiverCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    dataDir_ = dir_.path() + QStringLiteral("/");
    // Port 0: any free port, so tests never collide with each other or a running receiver.
    WriteStringToFile(dataDir_ + QStringLiteral("appSettings.ini"), "[ReceiverSettings]\nTcpUdpSrvPort=0\n");
  }
  // The core is destroyed first, while the settings it was built with still stand; then the
  // settings are reset for the next test.
  void TearDown() override {
    core_.reset();
    ResetSettings();
  }

  // expectStarted set to false lets a test check a failed start and still get the core back, whose
  // ports may be open. The viewerLine hook is connected only after Start returns.
  TReceiverCore& Start(bool expectStarted = true) {
    core_ = std::make_unique<TReceiverCore>(dataDir_, clock_, sounds_);
    started_ = core_->Start();
    EXPECT_EQ(started_, expectStarted);
    QObject::connect(&core_->log(), &TReceiverLog::viewerLine,
                     [this](const QString& line, int) { lines_ << line; });
    return *core_;
  }

  // Lines logged so far (start-up lines come from the files, which hold everything).
  QString AllLog() {
    // Waits for the log writer, so lines logged just before are on disk when the file is read.
    core_->log().WaitUntilWritten();
    return QString::fromUtf8(ReadFileToString(dataDir_ + QStringLiteral("Log/All msg/2026-03-05.log")));
  }

  // Sends one datagram from the client's bound port to the core's UDP port and waits up to 3 s for
  // a reply. An empty array means no answer came.
  QByteArray ExchangeUdp(QUdpSocket& client, const QByteArray& frame) {
    client.writeDatagram(frame, QHostAddress::LocalHost, core_->transport().udpPort());
    if (!QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, 3000)) return {};
    return client.receiveDatagram().data();
  }

  QTemporaryDir dir_;
  QString dataDir_;
  TManualClock clock_{kNow};
  TNoEventSounds sounds_;
  std::unique_ptr<TReceiverCore> core_;
  bool started_ = false;
  QStringList lines_;
};

TEST_F(ReceiverCoreTest, FirstStartInAnEmptyFolderCreatesTheDatabaseAndOpensThePort) {
  TReceiverCore& core = Start();
  EXPECT_TRUE(QFileInfo(dataDir_ + QStringLiteral("Resources")).isDir());
  // A newly created database is exactly 3,145,728 bytes, 3 MiB.
  EXPECT_EQ(QFileInfo(dataDir_ + QStringLiteral("Portiva.db")).size(), 3'145'728);
  ASSERT_NE(core.transport().tcpPort(), 0);
  // TCP and UDP share one port number, even when port 0 lets the system choose it.
  EXPECT_EQ(core.transport().udpPort(), core.transport().tcpPort());

  const QString log = AllLog();
  const QStringList expected = {
      QStringLiteral("Application started.. [V3.07.3.00]"), QStringLiteral("No DB found. Creating new database .."),
      QStringLiteral("New database created"), QStringLiteral("Connected to database"),
      QStringLiteral("Server Listen TCP Port %1").arg(core.transport().tcpPort()),
      QStringLiteral("Server Listen UDP Port %1").arg(core.transport().udpPort())};
  // Each line is searched from the previous match onward, so the lines must appear in this order.
  // max keeps at from moving back when a missing line makes indexOf return -1.
  qsizetype at = 0;
  for (const QString& line : expected) {
    const qsizetype found = log.indexOf(line, at);
    EXPECT_GE(found, 0) << line.toStdString() << " missing or out of order";
    at = std::max(at, found);
  }
}

// One byte more than the created size is enough for the core to refuse the database.
TEST_F(ReceiverCoreTest, DatabaseOfTheWrongSizeFailsTheStartButStillOpensThePort) {
  QFile db(dataDir_ + QStringLiteral("Portiva.db"));
  ASSERT_TRUE(db.open(QIODevice::WriteOnly));
  ASSERT_TRUE(db.resize(3'145'729));
  db.close();
  TReceiverCore& core = Start(false);
  EXPECT_FALSE(core.IsStarted());
  EXPECT_NE(core.transport().udpPort(), 0);
  EXPECT_TRUE(AllLog().contains(QStringLiteral("ERROR!! Database size is invalid.")));
  EXPECT_EQ(QFileInfo(db.fileName()).size(), 3'145'729);  // left untouched
}

TEST_F(ReceiverCoreTest, UdpPingIsAcknowledgedWithFrameIdUnitIdAndTime) {
  TReceiverCore& core = Start();
  QUdpSocket client;
  ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
  // The fourth argument, 0xABCD, is the frame id the ACK must echo in bytes 2..3.
  const QByteArray ack = ExchangeUdp(client, AddFrameCrc(Plain(0x23, 0x0005, {}, 0xABCD)));

  // The 15-byte ACK: byte 0 is 0x01 for an ACK, byte 1 is zero, bytes 2..3 the frame id, 4..7 the
  // unit id, 8..13 the time, and a last byte that makes CheckFrameCrc pass.
  ASSERT_EQ(ack.size(), 15);
  EXPECT_EQ(quint8(ack[0]), 0x01);
  EXPECT_EQ(quint8(ack[1]), 0x00);
  EXPECT_EQ(ack.mid(2, 2), QByteArray::fromHex("ABCD"));
  EXPECT_EQ(ack.mid(4, 4), UnitIdToBytes(0x0005));
  EXPECT_EQ(ack.mid(8, 6), QByteArray::fromHex("1A03050E0709"));  // 2026-03-05 14:07:09
  EXPECT_TRUE(CheckFrameCrc(ack));

  // The ping records the unit's route: UDP, the sender's address and the sender's port.
  const TUnitStruct& unit = core.units()[5];
  EXPECT_EQ(unit.channel, kChannelUdp);
  EXPECT_EQ(unit.address, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(unit.port, client.localPort());
}

TEST_F(ReceiverCoreTest, UdpFrameWithABadCheckByteGetsANackAtTheSendersAddress) {
  TReceiverCore& core = Start();
  QUdpSocket client;
  ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
  QByteArray frame = AddFrameCrc(Plain(0x23, 0x0005));
  // XOR with 0x5A changes only the last byte, the check byte, so the frame fails its check while
  // the unit id stays readable.
  frame[frame.size() - 1] = char(frame.back() ^ 0x5A);
  const QByteArray nack = ExchangeUdp(client, frame);

  ASSERT_EQ(nack.size(), 15);
  EXPECT_EQ(quint8(nack[0]), 0x02);
  EXPECT_EQ(nack.mid(4, 4), UnitIdToBytes(0x0005));
  // Even a rejected frame updates the unit's port, so the NACK reaches the sender.
  EXPECT_EQ(core.units()[5].port, client.localPort());
  const QString log = AllLog();
  // The error line names the source address and port and the whole frame in upper-case hex.
  EXPECT_TRUE(log.contains(QStringLiteral("Parse Error!! [ErrTxt=invalid crc] Msg from UDP 127.0.0.1:%1 (9:) 0x%2")
                               .arg(client.localPort())
                               .arg(QString::fromLatin1(frame.toHex().toUpper()))));
  EXPECT_TRUE(log.contains(QStringLiteral("[Unit 0005] Send NACK: ")));
}

TEST_F(ReceiverCoreTest, FrameOfSevenBytesOrLessIsNeverAnswered) {
  Start();
  QUdpSocket client;
  ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
  // A seven-byte datagram draws no reply at all; it is only logged as a parse error.
  client.writeDatagram(QByteArray::fromHex("23000102050000"), QHostAddress::LocalHost, core_->transport().udpPort());
  // Datagrams are handled in order: the first answer must be the ping's ACK, not a NACK.
  const QByteArray answer = ExchangeUdp(client, AddFrameCrc(Plain(0x23, 0x0005)));
  ASSERT_FALSE(answer.isEmpty());
  EXPECT_EQ(quint8(answer[0]), 0x01);
  EXPECT_TRUE(AllLog().contains(QStringLiteral("Parse Error!!")));
}

// The core treats each TCP read as one frame. Two pings written together arrive as one read that
// fails as a frame, and draw a single NACK.
TEST_F(ReceiverCoreTest, TcpReadIsOneFrameSoTwoPingsInOneReadAreRejectedNotSplit) {
  TReceiverCore& core = Start();
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, core.transport().tcpPort());
  ASSERT_TRUE(client.waitForConnected(3000));
  const QByteArray ping = AddFrameCrc(Plain(0x23, 0x0007));
  client.write(ping + ping);
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 15; }, 3000));
  const QByteArray answer = client.readAll();
  EXPECT_EQ(quint8(answer[0]), 0x02);  // NACK, nothing acknowledged
  // Exactly 15 bytes: one answer for the whole read, not one per ping.
  EXPECT_EQ(answer.size(), 15);
}

TEST_F(ReceiverCoreTest, ClosedConnectionIsNeverUsedAgain) {
  TReceiverCore& core = Start();
  auto client = std::make_unique<QTcpSocket>();
  client->connectToHost(QHostAddress::LocalHost, core.transport().tcpPort());
  ASSERT_TRUE(client->waitForConnected(3000));
  client->write(AddFrameCrc(Plain(0x23, 0x0009)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return client->bytesAvailable() >= 15; }, 3000));
  EXPECT_EQ(quint8(client->readAll()[0]), 0x01);
  // After the ACK, the unit holds this TCP connection as its route.
  ASSERT_FALSE(core.units()[9].connection.isNull());
  EXPECT_EQ(core.units()[9].channel, kChannelTcp);

  client->disconnectFromHost();
  client.reset();
  // Waits for the core to drop the connection pointer once the peer has closed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return core.units()[9].connection.isNull(); }, 3000));
  EXPECT_EQ(core.units()[9].channel, kChannelTcp);  // the route stays until the next frame

  // A command to the unit now finds no connection, and the core logs that it cannot send.
  core.transport().SendToUnit(9, AddFrameCrc(Plain(0x24, 0x0009)));
  EXPECT_TRUE(AllLog().contains(
      QStringLiteral("[Unit 0009] [Account ] [-= Cannot send Cmd, cause Unit is not connected or disconnected already =-]")));
}

TEST_F(ReceiverCoreTest, UnitConnectionResetIsASocketErrorWithTheSystemsNumberAndAGoodbyeIsNot) {
  TReceiverCore& core = Start();
  // Two rounds: a plain abort logs no socket error, while an abort with a zero linger time is
  // logged once as error 104 with the peer's address and port.
  for (const bool reset : {false, true}) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, core.transport().tcpPort());
    ASSERT_TRUE(client.waitForConnected(3000));
    // Taken while still connected, for the expected log line.
    const quint16 port = client.localPort();
    client.write(AddFrameCrc(Plain(0x23, 0x0009)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 15; }, 3000));
    if (reset) {
      const linger now{1, 0};  // closing with a zero linger time sends a reset
      ASSERT_EQ(::setsockopt(int(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof(now)), 0);
    }
    client.abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.units()[9].connection.isNull(); }, 3000));
    const QString error = QStringLiteral("[Unit 0009] TCP Socket Error 104: Connection reset by peer (127.0.0.1:%1)")
                              .arg(port);
    EXPECT_EQ(AllLog().contains(error), reset) << AllLog().toStdString();
    // After the second round, the count over the whole log is still 1, so the first, clean close
    // added none.
    EXPECT_EQ(AllLog().count(QStringLiteral("TCP Socket Error")), reset ? 1 : 0);
  }
}

// The same unit id arriving on a second connection makes the core close the first one and keep the
// second.
TEST_F(ReceiverCoreTest, FramesOfOneUnitOnANewConnectionCloseTheOldOne) {
  TReceiverCore& core = Start();
  QTcpSocket first;
  QTcpSocket second;
  quint16 firstPort = 0;
  for (QTcpSocket* socket : {&first, &second}) {
    socket->connectToHost(QHostAddress::LocalHost, core.transport().tcpPort());
    ASSERT_TRUE(socket->waitForConnected(3000));
    // first's local port is kept for the expected "Close old tcp socket" line.
    if (socket == &first) firstPort = socket->localPort();
    socket->write(AddFrameCrc(Plain(0x23, 0x000A)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->bytesAvailable() >= 15; }, 3000));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.state() == QAbstractSocket::UnconnectedState; }, 3000));
  EXPECT_EQ(second.state(), QAbstractSocket::ConnectedState);
  const QString log = AllLog();
  EXPECT_TRUE(log.contains(QStringLiteral("[Unit 000A] Close old tcp socket [127.0.0.1:%1]").arg(firstPort))) << log.toStdString();
}

TEST_F(ReceiverCoreTest, ShutdownLogsTheCloseLastAndOnDisk) {
  TReceiverCore& core = Start();
  // 2000 lines are queued right before Shutdown, to show that the close waits for the whole
  // backlog and writes its own line last.
  for (int i = 0; i < 2000; ++i) core.log().LogSystem(QStringLiteral("backlog %1").arg(i));
  core.Shutdown();
  EXPECT_FALSE(core.log().HasPending());
  const QByteArray file = ReadFileToString(dataDir_ + QStringLiteral("Log/All msg/2026-03-05.log"));
  EXPECT_TRUE(file.contains("backlog 1999"));
  EXPECT_TRUE(file.endsWith("] Application closed\r\n\r\n"));
  // Shutdown also closes the listening port, which then reports 0.
  EXPECT_EQ(core.transport().tcpPort(), 0);
}

}  // namespace
}  // namespace portiva
