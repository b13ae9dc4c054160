#pragma once
// A monitoring station for the fault tests: takes the receiver's connection on loopback (or its
// serial line through a socat pseudo-terminal pair), decodes its Contact ID lines or SIA DC-09
// frames with the station simulator's decoder, records every event and acknowledges it, and on
// request cuts the line while an event is still unanswered, with or without going away
// altogether. Test thread only; owns its listener, connections, socat process and port.

#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSerialPort>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "tools/stationsim/station_decode.h"

namespace portiva::test {

class FaultStation {
 public:
  enum class Protocol { Cid, Sia };
  enum class Line { Tcp, Serial };

  FaultStation(Protocol protocol, Line line) : protocol_(protocol), line_(line) {
    if (line == Line::Serial) {
      StartSerial();
      return;
    }
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
  }
  ~FaultStation() {
    serial_.close();
    if (socat_.state() != QProcess::NotRunning) {
      socat_.terminate();
      socat_.waitForFinished(3000);
    }
  }

  quint16 Port() const { return port_; }
  // The receiver's end of the serial line.
  QString SerialPortName() const { return receiverEnd_; }
  // Connections taken (serial: times the station opened its end).
  int Connections() const { return connections_; }
  int Cuts() const { return cuts_; }
  bool Connected() const {
    if (line_ == Line::Serial) return serial_.isOpen();
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
  }
  bool WaitConnections(int n, int ms = 5000) {
    return QTest::qWaitFor([&] { return connections_ >= n && Connected(); }, ms);
  }

  // Answers `answered` more events, then takes the next one without answering and cuts the
  // connection; with stopListening the station also stops taking connections (it is gone). A
  // serial station closes its end, and without stopListening opens it again at once.
  void CutAfter(int answered, bool stopListening) {
    cutAfter_ = answered;
    stopListening_ = stopListening;
  }
  // Serial: the station opens its end again and gets what was sent to it meanwhile.
  bool ListenAgain() { return line_ == Line::Serial ? OpenSerial() : server_.listen(QHostAddress::LocalHost, port_); }

  // Every event as it arrived, resends included, decoded to text (heartbeats left out).
  QStringList events;

 private:
  void StartSerial() {
    stationEnd_ = dir_.path() + QStringLiteral("/station");
    receiverEnd_ = dir_.path() + QStringLiteral("/receiver");
    socat_.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + stationEnd_,
                                           QStringLiteral("pty,raw,echo=0,link=") + receiverEnd_});
    if (!socat_.waitForStarted(5000) ||
        !QTest::qWaitFor([&] { return QFileInfo::exists(stationEnd_) && QFileInfo::exists(receiverEnd_); }, 5000)) {
      return;
    }
    serial_.setPortName(stationEnd_);
    QObject::connect(&serial_, &QSerialPort::readyRead, &serial_, [this] { OnData(&serial_); });
    OpenSerial();
  }
  bool OpenSerial() {
    if (!serial_.open(QIODevice::ReadWrite)) return false;
    ++connections_;
    return true;
  }

  void Accept() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      ++connections_;
      socket_ = s;
      buffer_.clear();
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { OnData(s); });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  }

  void OnData(QIODevice* s) {
    if (line_ == Line::Tcp && s != socket_) return;
    buffer_ += s->readAll();
    const QList<QByteArray> pieces =
        protocol_ == Protocol::Cid ? stationsim::TakeCidLines(buffer_) : stationsim::TakeSiaFrames(buffer_);
    for (const QByteArray& piece : pieces) {
      QString event;
      QByteArray answer;
      if (protocol_ == Protocol::Cid) {
        const stationsim::TCidLine line = stationsim::DecodeCidLine(piece);
        answer = "\x06";
        if (!line.heartbeat) event = line.Text();
      } else {
        const stationsim::TSiaMessage message = stationsim::DecodeSiaFrame(piece);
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

  void Cut(QIODevice* s) {
    cutAfter_ = -1;
    ++cuts_;
    buffer_.clear();
    if (line_ == Line::Serial) {
      serial_.close();
      if (!stopListening_) OpenSerial();
      return;
    }
    if (stopListening_) server_.close();
    static_cast<QTcpSocket*>(s)->abort();
  }

  const Protocol protocol_;
  const Line line_;
  QTemporaryDir dir_;
  QString stationEnd_;
  QString receiverEnd_;
  QProcess socat_;
  QSerialPort serial_;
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
