/*
 * Hands each accepted connection to the HTTP layer as a socket with a capped read buffer, starting
 * server-side TLS on it when a configuration was given.
 */
#include "web/web_listener.h"

#include <QSslSocket>

namespace portiva {

TWebListener::TWebListener(std::optional<QSslConfiguration> tls, QObject* parent)
    : QTcpServer(parent), tls_(std::move(tls)) {}

void TWebListener::incomingConnection(qintptr descriptor) {
  if (!tls_) {
    auto* socket = new QTcpSocket(this);
    // A descriptor that cannot be adopted is dropped without being queued, so the HTTP layer never
    // sees it.
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    socket->setReadBufferSize(kReadBufferBytes);
    addPendingConnection(socket);
    return;
  }
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  socket->setSslConfiguration(*tls_);
  socket->setReadBufferSize(kReadBufferBytes);
  // A failed handshake drops the connection; the HTTP layer then deletes the socket.
  connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
  // Encryption starts before queuing, so the HTTP layer receives the socket mid-handshake.
  socket->startServerEncryption();
  addPendingConnection(socket);
}

}  // namespace portiva
