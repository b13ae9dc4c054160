#pragma once
// Peers for the monitoring-station tests: a TCP station on loopback that records every byte it
// gets and answers what the test tells it to. Test thread only.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace portiva::test {

class TcpStation {
 public:
  TcpStation() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections_;
        client_ = s;
        QObject::connect(s, &QTcpSocket::readyRead, &server_, [this, s] { received_ += s->readAll(); });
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
  const QByteArray& Received() const { return received_; }
  // Waits until `n` bytes are there and takes them.
  QByteArray Take(int n, int ms = 3000) {
    if (!QTest::qWaitFor([&] { return received_.size() >= n; }, ms)) return received_;
    const QByteArray head = received_.left(n);
    received_.remove(0, n);
    return head;
  }
  // Waits until a byte `end` arrived and takes everything up to and including it.
  QByteArray TakeUntil(char end, int ms = 3000) {
    if (!QTest::qWaitFor([&] { return received_.contains(end); }, ms)) return received_;
    const int n = received_.indexOf(end) + 1;
    const QByteArray head = received_.left(n);
    received_.remove(0, n);
    return head;
  }
  // True when nothing more arrives within `ms` (short: the protocols pass every few ms in tests).
  bool StaysQuiet(int ms = 60) {
    QTest::qWait(ms);
    return received_.isEmpty();
  }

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

 private:
  QTcpServer server_;
  QPointer<QTcpSocket> client_;
  int connections_ = 0;
  QByteArray received_;
};

}  // namespace portiva::test
