#pragma once
// Fixture of the interpreter and command tests: a whole TReceiverCore in a temporary data folder on
// a free port, with a manual clock, recording stand-ins for the sounds, the station output, the
// SMS whitelist and the operator, and helpers that talk to it over real loopback sockets.

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/receiver_core.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/operator_prompts.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/sms_whitelist_check.h"
#include "receiver/panel/station_output.h"
#include "receiver/panel/vmpc_cipher.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "tests/receiver/panel/frame_fixtures.h"
#include "tests/support/recording_fakes.h"

namespace portiva::test {

class TestWhitelist final : public TSmsWhitelistCheck {
 public:
  bool IsSmsSenderBlocked(const QString&) override { return false; }
  bool CheckSmsWhitelist(const QString& phone, const QString& account, const QString& imei) override {
    asked << phone + QLatin1Char('|') + account + QLatin1Char('|') + imei;
    return allow;
  }
  bool allow = true;
  QStringList asked;
};

inline const QDateTime kStart(QDate(2024, 3, 5), QTime(14, 7, 9));

// An encrypted frame as a unit sends it: marker 1, payload under the mode, check byte.
inline QByteArray Encrypted(const QByteArray& plainWithoutCrc, int mode) {
  QByteArray head = plainWithoutCrc.left(4);
  head[1] = 1;
  return AddFrameCrc(head + DoEnc(mode, plainWithoutCrc.mid(4), head.mid(2, 2), DeHex(kKey)));
}

// A unit's TCP connection to the receiver.
struct TcpUnit {
  QTcpSocket socket;
  QByteArray pending;  // bytes read but not yet taken as frames

  // The next `size` bytes the receiver sent; empty after a timeout.
  QByteArray Take(int size, int timeoutMs = 3000) {
    (void)QTest::qWaitFor([&] { return pending.size() + socket.bytesAvailable() >= size; }, timeoutMs);
    pending += socket.readAll();
    if (pending.size() < size) return {};
    const QByteArray taken = pending.left(size);
    pending.remove(0, size);
    return taken;
  }
  bool WaitClosed(int timeoutMs = 3000) {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
  }
};

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    dataDir_ = dir_.path() + QStringLiteral("/");
  }
  void TearDown() override {
    core_.reset();
    ResetSettings();
  }

  // Starts the receiver with the [ReceiverSettings] lines given (the port is always a free one).
  // FullLog starts off: type lines then carry the receive text as their prefix.
  TReceiverCore& Start(const QByteArray& receiverSettings = {}) {
    WriteStringToFile(dataDir_ + QStringLiteral("appSettings.ini"),
                      "[General]\nFullLog=0\n[ReceiverSettings]\nTcpUdpSrvPort=0\nEncryptionKey=" + kKey.toLatin1() +
                          "\n" + receiverSettings);
    core_ = std::make_unique<TReceiverCore>(dataDir_, clock_, sounds_, TCoreOutlets{&station_, &whitelist_, &operator_},
                                            timings_);
    EXPECT_TRUE(core_->Start());
    QObject::connect(&core_->log(), &TReceiverLog::viewerLine, [this](const QString& line, int kind) {
      lines_ << Strip(line);
      kinds_ << kind;
    });
    QObject::connect(&core_->log(), &TReceiverLog::importantMemoLine, [this](const QString& line) {
      if (!line.isEmpty()) important_ << Strip(line);
    });
    // Connected after the core: it runs once the frame has been interpreted.
    QObject::connect(&core_->transport(), &TPanelTransport::frameReceived, [this] { ++framesDone_; });
    EXPECT_TRUE(udp_.bind(QHostAddress::LocalHost, 0));
    return *core_;
  }

  TReceiverCore& core() { return *core_; }
  TUnitStruct& Unit(int unit) { return core_->units()[unit]; }

  // Sends a datagram and waits until the receiver has interpreted it.
  void SendUdp(const QByteArray& frame) {
    const int before = framesDone_;
    udp_.writeDatagram(frame, QHostAddress::LocalHost, core_->transport().udpPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return framesDone_ > before; }, 3000));
  }
  // The next datagram the receiver sent to the test's UDP socket; empty after a timeout.
  QByteArray UdpAnswer(int timeoutMs = 2000) {
    if (!QTest::qWaitFor([&] { return udp_.hasPendingDatagrams(); }, timeoutMs)) return {};
    return udp_.receiveDatagram().data();
  }
  QByteArray ExchangeUdp(const QByteArray& frame) {
    SendUdp(frame);
    return UdpAnswer();
  }
  bool NoMoreUdp() {
    QTest::qWait(50);
    return !udp_.hasPendingDatagrams();
  }

  std::unique_ptr<TcpUnit> ConnectTcp() {
    auto unit = std::make_unique<TcpUnit>();
    unit->socket.connectToHost(QHostAddress::LocalHost, core_->transport().tcpPort());
    EXPECT_TRUE(unit->socket.waitForConnected(3000));
    return unit;
  }
  void SendTcp(TcpUnit& unit, const QByteArray& frame) {
    const int before = framesDone_;
    unit.socket.write(frame);
    EXPECT_TRUE(QTest::qWaitFor([&] { return framesDone_ > before; }, 3000));
  }

  // An SMS-borne frame as the SMS intake hands it over.
  void SendSms(const QByteArray& frame, const QString& sender = QStringLiteral("+37060000001")) {
    core_->ProcessFrame(kChannelSms, nullptr, frame, 0, sender);
  }

  // The unit's record once the writes waiting for their batch are done.
  QByteArray StoredRecord(int unit) {
    core_->database().FlushPendingWrites();
    return ReadFileToString(dataDir_ + QStringLiteral("Portiva.db")).mid(qint64(unit) * kDbRecordSize, kDbRecordSize);
  }

  bool Logged(const QString& text) const { return lines_.contains(text); }
  QString AllLines() const { return lines_.join(QLatin1Char('\n')); }

  static QString Strip(QString line) {
    static const QRegularExpression stamp(QStringLiteral(
        "^(\\r\\n)?(\\[\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] |\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d - )"));
    return line.remove(stamp);
  }

  QTemporaryDir dir_;
  QString dataDir_;
  TManualClock clock_{kStart};
  TReceiverTimings timings_{.commandWatchdogMs = 20};
  RecordingSounds sounds_;
  RecordingStation station_;
  TestWhitelist whitelist_;
  RecordingOperator operator_;
  std::unique_ptr<TReceiverCore> core_;
  QUdpSocket udp_;
  QStringList lines_;
  QList<int> kinds_;
  QStringList important_;
  int framesDone_ = 0;
};

}  // namespace portiva::test
