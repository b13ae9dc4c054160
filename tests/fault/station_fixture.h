#pragma once
// A monitoring station for the fault tests: takes the receiver's connection on loopback, decodes its
// Contact ID lines or SIA DC-09 frames with the station simulator's decoder, records every event and
// acknowledges it, and on request cuts the line while an event is still unanswered, with or
// without going away altogether. Test thread only; owns its listener and connections.

#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "tools/stationsim/station_decode.h"

namespace portiva::test {

class FaultStation {
 public:
  enum class Protocol { Cid, Sia };

  explicit FaultStation(Protocol protocol) : protocol_(protocol) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
  }

  quint16 Port() const { return port_; }
  int Connections() const { return connections_; }
  int Cuts() const { return cuts_; }
  bool Connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  bool WaitConnections(int n, int ms = 5000) {
    return QTest::qWaitFor([&] { return connections_ >= n && Connected(); }, ms);
  }

  // Answers `answered` more events, then takes the next one without answering and cuts the
  // connection; with stopListening the station also stops taking connections (it is gone).
  void CutAfter(int answered, bool stopListening) {
    cutAfter_ = answered;
    stopListening_ = stopListening;
  }
  bool ListenAgain() { return server_.listen(QHostAddress::LocalHost, port_); }

  // Every event as it arrived, resends included, decoded to text (heartbeats left out).
  QStringList events;

 private:
  void Accept() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      ++connections_;
      socket_ = s;
      buffer_.clear();
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { OnData(s); });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  }

  void OnData(QTcpSocket* s) {
    if (s != socket_) return;
    buffer_ += s->readAll();
    const QList<QByteArray> pieces =
        protocol_ == Protocol::Cid ? stationsim::TakeCidLines(buffer_) : stationsim::TakeSiaFrames(buffer_);
    for (const QByteArray& piece : pieces) {
      QString event;
      QByteArray answer;
      if (protocol_ == Protocol::Cid) {
        const stationsim::CidLine line = stationsim::DecodeCidLine(piece);
        answer = "\x06";
        if (!line.heartbeat) event = line.Text();
      } else {
        const stationsim::SiaMessage message = stationsim::DecodeSiaFrame(piece);
        answer = stationsim::SiaAnswer(message, true);
        if (message.id != QLatin1String("NULL")) event = message.Text();
      }
      if (!event.isEmpty()) {
        events << event;
        if (cutAfter_ == 0) {
          Cut(s);
          return;
        }
        if (cutAfter_ > 0) --cutAfter_;
      }
      s->write(answer);
    }
  }

  void Cut(QTcpSocket* s) {
    cutAfter_ = -1;
    ++cuts_;
    buffer_.clear();
    if (stopListening_) server_.close();
    s->abort();
  }

  const Protocol protocol_;
  QTcpServer server_;
  quint16 port_ = 0;
  QPointer<QTcpSocket> socket_;
  QByteArray buffer_;
  int connections_ = 0;
  int cuts_ = 0;
  int cutAfter_ = -1;
  bool stopListening_ = false;
};

}  // namespace portiva::test
