/*
 * Wraps a TSlicedTcpServer. Each accepted socket gets a number, a TStreamWriter and an entry in
 * connections_, and its socket signals are re-emitted as the listener's signals, carrying that
 * number and the address and port saved at accept. An entry lives until the socket's disconnected
 * signal, when OnDisconnected erases it and schedules the socket's deletion. CloseConnection and
 * Close only abort the socket and leave removal to that path.
 */
#include "common/link_listener.h"

#include <QHostAddress>
#include <QTcpSocket>

#include "common/sliced_tcp_server.h"
#include "common/stream_writer.h"

namespace portiva {

namespace {

// What a connection that is not being read keeps before the peer has to wait.
constexpr qint64 kPausedBufferSize = 64 * 1024;

}  // namespace

TLinkListener::TLinkListener(int stalledWriteMs, QObject* parent)
    : QObject(parent), stalledWriteMs_(stalledWriteMs), server_(std::make_unique<TSlicedTcpServer>()) {
  // Each batch of waiting connections is drained by Accept.
  connect(server_.get(), &TSlicedTcpServer::connectionsWaiting, this, &TLinkListener::Accept);
}

TLinkListener::~TLinkListener() {
  for (auto& [number, connection] : connections_) {
    // Cutting the socket's connections first keeps its destruction from reaching OnDisconnected or
    // the lambdas while the map is being cleared.
    connection.socket->disconnect(this);
    delete connection.socket;  // its writer frees a stream still held
  }
  connections_.clear();
}

bool TLinkListener::Listen(quint16 port, QString* error) {
  if (server_->listen(QHostAddress::AnyIPv4, port)) {
    emit listening(server_->serverPort());
    return true;
  }
  if (error) *error = server_->errorString();
  return false;
}

void TLinkListener::Close() {
  server_->close();
  // The numbers are copied first because each abort can reach OnDisconnected, which erases from
  // connections_.
  for (int number : OpenConnections()) CloseConnection(number);
}

bool TLinkListener::IsListening() const { return server_->isListening(); }

quint16 TLinkListener::LocalPort() const { return server_->isListening() ? server_->serverPort() : 0; }

std::vector<int> TLinkListener::OpenConnections() const {
  std::vector<int> numbers;
  numbers.reserve(connections_.size());
  for (const auto& entry : connections_) numbers.push_back(entry.first);
  return numbers;
}

void TLinkListener::CloseConnection(int connection) {
  const auto it = connections_.find(connection);
  if (it != connections_.end()) it->second.socket->abort();  // reports the disconnect
}

void TLinkListener::SetReading(int connection, bool on) {
  const auto it = connections_.find(connection);
  if (it == connections_.end() || it->second.reading == on) return;
  it->second.reading = on;
  QTcpSocket* socket = it->second.socket;
  // A read buffer size of 0 is unbounded in Qt; while paused, 64 KiB is kept and further bytes
  // stay with the system.
  socket->setReadBufferSize(on ? 0 : kPausedBufferSize);
  // Bytes kept while paused are delivered at once, since no new readyRead may come for data
  // already buffered.
  if (on && socket->bytesAvailable() > 0) emit received(connection, it->second.address, socket->readAll());
}

bool TLinkListener::SendNow(int connection, const QByteArray& bytes) {
  const auto it = connections_.find(connection);
  return it != connections_.end() && it->second.socket->write(bytes) == bytes.size();
}

bool TLinkListener::SendStream(int connection, std::unique_ptr<TPMemoryStream> stream) {
  const auto it = connections_.find(connection);
  return it != connections_.end() && it->second.writer->Send(std::move(stream));
}

void TLinkListener::Accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    // Numbers start at 1 and only grow, so a closed connection's number is not handed out again.
    const int number = nextConnection_++;
    Connection& connection = connections_[number];
    connection.socket = socket;
    connection.writer = new TStreamWriter(socket, stalledWriteMs_);
    connection.address = socket->peerAddress().toString();
    connection.port = socket->peerPort();
    // While reading is off the handler takes nothing, so the bytes stay in the socket until
    // SetReading turns reading back on.
    connect(socket, &QTcpSocket::readyRead, this, [this, number, socket, address = connection.address] {
      const auto it = connections_.find(number);
      if (it != connections_.end() && it->second.reading) emit received(number, address, socket->readAll());
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, number](QAbstractSocket::SocketError code) {
      if (code == QAbstractSocket::RemoteHostClosedError) return;  // the disconnect follows
      const auto it = connections_.find(number);
      if (it != connections_.end()) emit errorOccurred(number, it->second.address, it->second.port, int(code));
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, number] { OnDisconnected(number); });
    connect(connection.writer, &TStreamWriter::stalled, this, [this, number] {
      const auto it = connections_.find(number);
      if (it != connections_.end()) {
        emit errorOccurred(number, it->second.address, it->second.port, int(QAbstractSocket::SocketTimeoutError));
      }
    });
    emit connected(number, connection.address, connection.port);
  }
}

void TLinkListener::OnDisconnected(int connection) {
  const auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  // The entry is copied before it is erased so the address and port survive for the signal.
  // deleteLater is used because this runs inside the socket's own signal.
  const Connection gone = it->second;
  connections_.erase(it);
  gone.socket->deleteLater();
  emit disconnected(connection, gone.address, gone.port);
}

}  // namespace portiva
