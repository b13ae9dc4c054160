/*
 * Open prepares the socket that Send later writes to. Over TCP it connects asynchronously, and the
 * incoming stream is split into frames by TakeReceiverFrames. Over UDP it resolves the host if
 * needed, binds a local port and treats each datagram as one frame. Both paths report readiness
 * through connected(). Send does nothing until Open has created the socket.
 */
#include "tools/unitsim/unit_link.h"

#include <QHostInfo>
#include <QNetworkDatagram>

#include "tools/unitsim/unit_frames.h"

namespace portiva::unitsim {

TUnitLink::TUnitLink(const QString& host, quint16 port, bool tcp, QObject* parent)
    : QObject(parent), address_(host), host_(host), port_(port), tcp_(tcp) {}

void TUnitLink::Open() {
  if (tcp_) {
    tcpSocket_ = std::make_unique<QTcpSocket>();
    // The receiver takes each TCP read as one frame: frames must not be merged into one segment.
    connect(tcpSocket_.get(), &QTcpSocket::connected, this, [this] {
      // Nagle's algorithm is switched off so each frame goes out as its own segment without delay.
      tcpSocket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      emit connected();
    });
    connect(tcpSocket_.get(), &QTcpSocket::errorOccurred, this,
            [this] { emit failed(tcpSocket_->errorString()); });
    connect(tcpSocket_.get(), &QTcpSocket::readyRead, this, [this] {
      // buffer_ keeps an incomplete ACK between reads.
      buffer_ += tcpSocket_->readAll();
      for (const QByteArray& f : TakeReceiverFrames(buffer_)) emit frameReceived(f);
    });
    tcpSocket_->connectToHost(host_, port_);
    return;
  }
  if (address_.isNull()) {
    // A host name: UDP needs the address itself.
    const QList<QHostAddress> found = QHostInfo::fromName(host_).addresses();
    if (found.isEmpty()) {
      // The signal is queued, so failed is emitted from the event loop after Open returns.
      QMetaObject::invokeMethod(this, [this] { emit failed(QStringLiteral("unknown host %1").arg(host_)); },
                                Qt::QueuedConnection);
      return;
    }
    address_ = found.first();
  }
  udpSocket_ = std::make_unique<QUdpSocket>();
  // The socket binds to any local address of the target's family on a system-chosen port, and the
  // receiver's replies come back to that port.
  if (!udpSocket_->bind(QHostAddress(address_.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                                          : QHostAddress::AnyIPv4),
                        0)) {
    emit failed(udpSocket_->errorString());
    return;
  }
  connect(udpSocket_.get(), &QUdpSocket::readyRead, this, [this] {
    while (udpSocket_->hasPendingDatagrams()) emit frameReceived(udpSocket_->receiveDatagram().data());
  });
  // The signal is queued so it arrives after Open returns, as it does over TCP.
  QMetaObject::invokeMethod(this, &TUnitLink::connected, Qt::QueuedConnection);
}

bool TUnitLink::IsOpen() const {
  return tcp_ ? tcpSocket_ && tcpSocket_->state() == QAbstractSocket::ConnectedState : udpSocket_ != nullptr;
}

void TUnitLink::Send(const QByteArray& frame) {
  if (tcp_) {
    if (tcpSocket_) {
      tcpSocket_->write(frame);
      // Flushing writes the frame at once instead of waiting for the event loop.
      tcpSocket_->flush();
    }
  } else if (udpSocket_) {
    udpSocket_->writeDatagram(frame, address_, port_);
  }
}

}  // namespace portiva::unitsim
