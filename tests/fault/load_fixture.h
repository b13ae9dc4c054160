#pragma once
// Fault and load tests' harness: the whole receiver in-process on free loopback ports with a fixed
// clock, units that talk to it frame by frame, and plain POSIX sockets for client threads. Test only.

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/core_viewer_link.h"
#include "receiver/app/receiver_app.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/viewer_service/viewer_service.h"
#include "tests/receiver/panel/frame_fixtures.h"
#include "tools/unitsim/unit_frames.h"

namespace portiva::test {

// The clock every answer is stamped with: the time that kTimeBytes encodes.
inline const QDateTime kFaultNow(QDate(2024, 3, 5), QTime(14, 7, 9));

inline QByteArray UnitPing(int unit, quint16 frameId) {
  return unitsim::SealFrame(unitsim::PingFrame(unit, frameId), {});
}

// The receiver's ACK (0x01) or NACK (0x02) to a unit's plain frame, written out field by field.
inline QByteArray ExpectedAnswer(quint8 type, int unit, quint16 frameId) {
  return AddFrameCrc(Plain(type, unit, kTimeBytes, frameId));
}
inline QByteArray ExpectedAck(int unit, quint16 frameId) { return ExpectedAnswer(0x01, unit, frameId); }
inline QByteArray ExpectedNack(int unit, quint16 frameId) { return ExpectedAnswer(0x02, unit, frameId); }

// Frames compared as hex text read well in a failure message.
inline std::string HexText(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

// Runs a real event loop (QTest::qWaitFor sleeps between its rounds, which throttles big transfers)
// until done() holds, looking every few milliseconds; answers done() at the end.
inline bool RunEventLoopUntil(const std::function<bool()>& done, int ms) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  look.start(5);
  if (!done()) loop.exec();
  return done();
}

// A simulated unit on the test's own event loop: sends one frame and waits for the ACK or NACK to
// it, skipping the commands the receiver sends besides (its first TCP ping asks for device info).
class UnitPeer {
 public:
  static std::unique_ptr<UnitPeer> Tcp(quint16 port) {
    auto peer = std::unique_ptr<UnitPeer>(new UnitPeer);
    peer->tcp_ = std::make_unique<QTcpSocket>();
    peer->tcp_->connectToHost(QHostAddress::LocalHost, port);
    if (!peer->tcp_->waitForConnected(3000)) return nullptr;
    peer->port_ = port;
    return peer;
  }
  static std::unique_ptr<UnitPeer> Udp(quint16 port) {
    auto peer = std::unique_ptr<UnitPeer>(new UnitPeer);
    peer->udp_ = std::make_unique<QUdpSocket>();
    if (!peer->udp_->bind(QHostAddress::LocalHost, 0)) return nullptr;
    peer->port_ = port;
    return peer;
  }

  // The first ACK or NACK that arrives after sending; empty when none came in time.
  QByteArray Exchange(const QByteArray& frame, int ms = 3000) {
    if (tcp_) {
      tcp_->write(frame);
      tcp_->flush();
    } else {
      udp_->writeDatagram(frame, QHostAddress::LocalHost, port_);
    }
    // A real event loop woken by the answer, so the receiver works at its own pace meanwhile.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QIODevice* socket = tcp_ ? static_cast<QIODevice*>(tcp_.get()) : udp_.get();
    QObject::connect(socket, &QIODevice::readyRead, &loop, &QEventLoop::quit);
    deadline.start(ms);
    QByteArray answer;
    while ((answer = TakeAnswer()).isEmpty() && deadline.isActive()) loop.exec();
    return answer;
  }
  bool IsConnected() const { return !tcp_ || tcp_->state() == QAbstractSocket::ConnectedState; }
  quint16 LocalPort() const { return tcp_ ? tcp_->localPort() : udp_->localPort(); }

 private:
  UnitPeer() = default;
  QByteArray TakeAnswer() {
    if (tcp_) {
      buffer_ += tcp_->readAll();
    } else {
      while (udp_->hasPendingDatagrams()) buffer_ += udp_->receiveDatagram().data();
    }
    for (const QByteArray& frame : unitsim::TakeReceiverFrames(buffer_)) {
      if (frame.startsWith('\x01') || frame.startsWith('\x02')) return frame;
    }
    return {};
  }

  std::unique_ptr<QTcpSocket> tcp_;
  std::unique_ptr<QUdpSocket> udp_;
  quint16 port_ = 0;
  QByteArray buffer_;
};

// The whole receiver (core, station link, GSM, viewer and web API servers) on free ports.
class FaultReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    dataDir_ = dir_.path() + QStringLiteral("/");
  }
  void TearDown() override {
    app_.reset();
    ResetSettings();
  }

  // extraIni is appended to the settings file (sections of its own, or keys of its last section);
  // sounds: the receiver's sounds (none when null).
  bool StartReceiver(const QByteArray& extraIni = {}, TEventSounds* sounds = nullptr) {
    WriteStringToFile(dataDir_ + QStringLiteral("appSettings.ini"),
                      "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n"
                      "[ReceiverSettings]\nTcpUdpSrvPort=0\n" +
                          extraIni);
    app_ = std::make_unique<TReceiverApp>(dataDir_, clock_, sounds ? *sounds : sounds_);
    return app_->Start();
  }
  TReceiverCore& core() { return app_->core(); }
  quint16 PanelPort() { return core().transport().tcpPort(); }
  quint16 ViewerPort() { return app_->viewerLink().service().viewerServer().ListeningPort(); }
  quint16 WebPort() { return app_->viewerLink().service().webServer().ListeningPort(); }

  QTemporaryDir dir_;
  QString dataDir_;
  TManualClock clock_{kFaultNow};
  TNoEventSounds sounds_;
  std::unique_ptr<TReceiverApp> app_;
};

// Plain sockets for client threads, which must not lean on the receiver's event loop.
namespace posix {

inline sockaddr_in Loopback(quint16 port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A non-blocking socket whose connect to 127.0.0.1:port has begun; -1 on failure.
inline int StartConnect(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in address = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes with a reset instead of an orderly close.
inline void Reset(int fd) {
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

// Raises the soft limit of open files to the hard limit; answers the limit now in force.
inline rlim_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

}  // namespace posix

}  // namespace portiva::test
