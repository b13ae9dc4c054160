/*
 * Acts as the far end of a viewer-link connection in tests. Each read is appended to raw and fed
 * to a TLongMsgStorage, whose callbacks record acknowledgements and complete data messages. With
 * autoAck set, each data message is also acknowledged. The send helpers build registrations, data
 * messages and acknowledgements with TMsgCreator and the link format and write them straight to
 * the socket. The wait helpers spin the Qt event loop, which is what delivers readyRead while a
 * test waits.
 */
#pragma once
// Test helper: a raw TCP peer of the viewer link. It records the bytes it receives and the data
// messages and acknowledgements among them, and writes whatever a test composes.

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

#include "common/clock.h"
#include "common/link_format.h"
#include "common/long_msg_storage.h"
#include "common/msg_creator.h"

namespace portiva::test {

class LinkPeer {
 public:
  struct Data {
    QByteArray sender;
    quint8 cmdId = 0;
    QByteArray data;
    QByteArray crc;
  };

  // Takes an open socket (for example one accepted by a test's listener).
  explicit LinkPeer(QTcpSocket* socket) : socket_(socket), storage_(false, clock_) {
    storage_.OnData = [this](int, const QByteArray& sender, quint8 cmdId, const QByteArray& data) {
      // Each data message is recorded with the CRC most recently reported through OnNeedAck, and
      // that CRC is the one acknowledged.
      received.push_back({sender, cmdId, data, lastCrc_});
      if (autoAck) Ack(lastCrc_);
    };
    storage_.OnNeedAck = [this](int, const QByteArray& crc) { lastCrc_ = crc; };
    storage_.OnAck = [this](int, const QByteArray& crc) { acks << crc; };
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, socket_.get(), [this] {
      const QByteArray bytes = socket_->readAll();
      raw += bytes;
      // Every feed passes connection 1 and an empty text, and the callbacks ignore the connection
      // number.
      storage_.Feed(1, QString(), bytes);
    });
  }

  static std::unique_ptr<LinkPeer> Connect(quint16 port) {
    auto* socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, port);
    // Returns null, freeing the socket, when the loopback connection is not made within three
    // seconds.
    if (!socket->waitForConnected(3000)) {
      delete socket;
      return nullptr;
    }
    return std::make_unique<LinkPeer>(socket);
  }

  void Write(const QByteArray& bytes) {
    socket_->write(bytes);
    // flush hands the bytes to the system at once instead of waiting for the event loop.
    socket_->flush();
  }
  void Register(const QByteArray& name) { Write(TMsgCreator(name).RegistrationMessage()); }
  void Register(const QByteArray& name, const QByteArray& login, const QByteArray& password) {
    Write(TMsgCreator(name, login, password).RegistrationMessage());
  }
  // Sends a data message and answers its CRC bytes.
  QByteArray SendData(const QByteArray& sender, const QByteArray& recipient, quint8 cmdId, const QByteArray& data) {
    const QByteArray message = TMsgCreator(sender).CreateDataMsg(recipient, cmdId, data)->Data();
    Write(message);
    // The last four bytes are the message's CRC, the value the other side acknowledges.
    return message.right(4);
  }
  void Ack(const QByteArray& crc) { Write(link::AckHeader() + crc); }

  bool WaitReceived(size_t count, int ms = 5000) {
    return QTest::qWaitFor([&] { return received.size() >= count; }, ms);
  }
  bool WaitClosed(int ms = 5000) {
    return QTest::qWaitFor([&] { return socket_->state() == QAbstractSocket::UnconnectedState; }, ms);
  }
  bool IsOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }
  QTcpSocket& socket() { return *socket_; }

  std::vector<Data> received;
  QByteArrayList acks;
  QByteArray raw;
  bool autoAck = false;

 private:
  std::unique_ptr<QTcpSocket> socket_;
  // Fixed time for the storage, which nothing in this helper advances.
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TLongMsgStorage storage_;
  QByteArray lastCrc_;
};

}  // namespace portiva::test
