#pragma once
// Peers for the monitoring-station tests: a TCP station on loopback and a serial station behind a
// socat pseudo-terminal pair; each records every byte it gets and answers what the test tells it
// to. Test thread only.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace portiva::test {

// What a station peer got: waits for bytes and takes them off the front.
class ReceivedBytes {
 public:
  const QByteArray& Bytes() const { return bytes_; }
  // Waits until `n` bytes are there and takes them.
  QByteArray Take(int n, int ms = 3000) {
    if (!QTest::qWaitFor([&] { return bytes_.size() >= n; }, ms)) return bytes_;
    return Cut(n);
  }
  // Waits until a byte `end` arrived and takes everything up to and including it.
  QByteArray TakeUntil(char end, int ms = 3000) {
    if (!QTest::qWaitFor([&] { return bytes_.contains(end); }, ms)) return bytes_;
    return Cut(bytes_.indexOf(end) + 1);
  }
  // True when nothing more arrives within `ms` (short: the protocols pass every few ms in tests).
  bool StaysQuiet(int ms = 60) {
    QTest::qWait(ms);
    return bytes_.isEmpty();
  }

 protected:
  void Append(const QByteArray& bytes) { bytes_ += bytes; }

 private:
  QByteArray Cut(int n) {
    const QByteArray head = bytes_.left(n);
    bytes_.remove(0, n);
    return head;
  }
  QByteArray bytes_;
};

class TcpStation : public ReceivedBytes {
 public:
  TcpStation() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections_;
        client_ = s;
        QObject::connect(s, &QTcpSocket::readyRead, &server_, [this, s] { Append(s->readAll()); });
      }
    });
  }

  quint16 Port() const { return server_.serverPort(); }
  int Connections() const { return connections_; }
  bool Connected() const { return client_ && client_->state() == QAbstractSocket::ConnectedState; }
  bool WaitConnections(int n, int ms = 3000) {
    return QTest::qWaitFor([&] { return connections_ >= n && Connected(); }, ms);
  }

  // Everything received and not yet taken.
  const QByteArray& Received() const { return Bytes(); }

  void Send(const QByteArray& bytes) {
    if (client_) {
      client_->write(bytes);
      client_->flush();
    }
  }
  void Drop() {
    if (client_) client_->abort();
  }
  void StopListening() { server_.close(); }
  // Listens again on the port it had (after StopListening).
  bool ListenAgain(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }

 private:
  QTcpServer server_;
  QPointer<QTcpSocket> client_;
  int connections_ = 0;
};

// A pseudo-terminal pair made by socat: what is written to one end arrives at the other. The
// station side is opened like a serial port at 9600 8N1 and records what it gets. Stop ends socat,
// which closes both pseudo-terminals (a device unplugged); Start makes a new pair under the same
// link names.
class SerialStation : public ReceivedBytes {
 public:
  SerialStation() {
    linkA_ = dir_.path() + QStringLiteral("/receiverSide");
    linkB_ = dir_.path() + QStringLiteral("/stationSide");
    ready_ = Start();
  }
  ~SerialStation() { Stop(); }

  bool Ready() const { return ready_; }
  // The receiver's end, as a port name for the settings.
  QString ReceiverPortName() const { return QFileInfo(linkA_).canonicalFilePath(); }
  // The receiver's end by its link name, which stays the same when the pair is made again.
  QString ReceiverLinkName() const { return linkA_; }
  void Send(const QByteArray& bytes) {
    port_.write(bytes);
    port_.flush();
  }

  bool Start() {
    socat_.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + linkA_,
                                           QStringLiteral("pty,raw,echo=0,link=") + linkB_});
    if (!socat_.waitForStarted(3000) ||
        !QTest::qWaitFor([&] { return QFile::exists(linkA_) && QFile::exists(linkB_); }, 3000)) {
      return false;
    }
    port_.setPortName(QFileInfo(linkB_).canonicalFilePath());
    port_.setBaudRate(QSerialPort::Baud9600);
    if (!port_.open(QIODevice::ReadWrite)) return false;
    QObject::connect(&port_, &QSerialPort::readyRead, [this] { Append(port_.readAll()); });
    return true;
  }
  void Stop() {
    port_.disconnect();
    port_.close();
    socat_.terminate();
    socat_.waitForFinished(3000);
  }

 private:
  QTemporaryDir dir_;
  QString linkA_;
  QString linkB_;
  QProcess socat_;
  QSerialPort port_;
  bool ready_ = false;
};

}  // namespace portiva::test
