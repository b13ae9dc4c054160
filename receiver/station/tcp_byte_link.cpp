#include "receiver/station/tcp_byte_link.h"

#include <QTcpSocket>

#include <sys/socket.h>

#include "common/socket_os_error.h"

namespace portiva {

TTcpByteLink::TTcpByteLink(const QString& address, int port, QObject* parent)
    : TByteLink(TMsCommunicationTypeEnum::IP, parent),
      address_(address),
      port_(port),
      socket_(new QTcpSocket(this)) {
  connect(socket_, &QTcpSocket::connected, this, &TTcpByteLink::OnConnected);
  connect(socket_, &QTcpSocket::disconnected, this, &TTcpByteLink::OnDisconnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, &TTcpByteLink::OnSocketError);
  connect(socket_, &QTcpSocket::readyRead, this, &TTcpByteLink::OnReadyRead);
}

TTcpByteLink::~TTcpByteLink() {
  // Destroying reports nothing: the owner has said goodbye with Close() already if it wanted to.
  socket_->disconnect(this);
  socket_->abort();
}

bool TTcpByteLink::IsOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }

void TTcpByteLink::Open() {
  if (socket_->state() != QAbstractSocket::UnconnectedState) return;
  socket_->connectToHost(address_, static_cast<quint16>(port_));
}

void TTcpByteLink::Close() {
  // Hand what is written to the system first, so that the graceful close is immediate and the
  // disconnect is reported before Close returns.
  socket_->flush();
  socket_->disconnectFromHost();
  if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
}

void TTcpByteLink::Send(const QByteArray& text) {
  if (!IsOpen()) return;
  // Straight to the system while nothing waits in the socket's buffer: the station's answer, which
  // the next message waits for, is then on its way while the rest of this turn runs. QTcpSocket
  // would buffer it, turn its write notifier on and off (two wake-ups of the event loop) and send
  // it a turn later; an unbuffered QTcpSocket would not report a peer's close. What the system does
  // not take, and any error, goes through the socket as before.
  qsizetype sent = 0;
  if (socket_->bytesToWrite() == 0) {
    const ssize_t n = ::send(int(socket_->socketDescriptor()), text.constData(), size_t(text.size()),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent = n;
  }
  if (sent < text.size()) {
    socket_->write(text.constData() + sent, text.size() - sent);
    socket_->flush();
  }
  DebugSent(text, QLatin1StringView("[IP]"));
}

void TTcpByteLink::OnConnected() {
  emit opened(QStringLiteral("[IP] connected to %1:%2").arg(address_).arg(port_));
}

void TTcpByteLink::OnDisconnected() {
  emit closed(QStringLiteral("[IP] disconnected from %1:%2").arg(address_).arg(port_));
}

void TTcpByteLink::OnSocketError(QAbstractSocket::SocketError code) {
  // The station closing its end is an ordinary disconnect, reported by OnDisconnected.
  if (code == QAbstractSocket::RemoteHostClosedError) return;
  const TOsSocketError os = OsSocketError(code, socket_->errorString());
  emit error(QStringLiteral("[IP] connection error %1: %2").arg(os.number).arg(os.text), os.number, os.text);
  socket_->abort();
}

void TTcpByteLink::OnReadyRead() {
  Deliver(socket_->readAll(), QLatin1StringView("[IP]"));
}

}  // namespace portiva
