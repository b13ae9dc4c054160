#pragma once
// TLinkListener: the TCP side of the link server: listens on one port, numbers the accepted
// connections, reports their connect, disconnect, error and received bytes as signals, and sends
// on them, bytes at once or a stream asynchronously. Main thread only; owns its connections.
//
// A connection number is unique for the listener's lifetime. Every signal carries the connection's
// remote address and port as read when it connected. A peer's normal close is a disconnect, not an
// error. A burst of connects is taken in slices, one per event-loop turn (TSlicedTcpServer).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "common/memory_stream.h"

class QTcpSocket;

namespace portiva {

class TSlicedTcpServer;
class TStreamWriter;

class TLinkListener : public QObject {
  Q_OBJECT
 public:
  // stalledWriteMs > 0: a connection whose peer takes no byte of a stream for that long reports a
  // SocketTimeoutError, so that one peer that stops reading cannot hold up every other.
  explicit TLinkListener(int stalledWriteMs = 0, QObject* parent = nullptr);
  ~TLinkListener() override;  // drops every connection without signals

  // Listens on every IPv4 address; port 0 takes a free port. False with the reason in *error.
  bool Listen(quint16 port, QString* error);
  // Stops listening and drops every connection; each reports its disconnect.
  void Close();
  bool IsListening() const;
  quint16 LocalPort() const;  // 0 when not listening

  std::vector<int> OpenConnections() const;
  bool IsOpen(int connection) const { return connections_.count(connection) != 0; }
  // Drops the connection (it reports its disconnect); an unknown number is ignored.
  void CloseConnection(int connection);
  // Stops or resumes taking bytes from the connection. While stopped the socket keeps little, so
  // the peer's further sending waits in the system; on resume what it kept is received at once.
  void SetReading(int connection, bool on);
  // Queues the bytes on the connection; false when it is unknown or refuses them.
  bool SendNow(int connection, const QByteArray& bytes);
  // Hands the stream to the connection's writer (see TStreamWriter); on refusal it is freed at once.
  bool SendStream(int connection, std::unique_ptr<TPMemoryStream> stream);

 signals:
  void listening(quint16 port);
  void connected(int connection, const QString& address, quint16 port);
  void disconnected(int connection, const QString& address, quint16 port);
  void errorOccurred(int connection, const QString& address, quint16 port, int code);
  void received(int connection, const QString& address, const QByteArray& bytes);

 private:
  struct Connection {
    QTcpSocket* socket = nullptr;
    TStreamWriter* writer = nullptr;
    QString address;
    quint16 port = 0;
    bool reading = true;
  };
  void Accept();
  void OnDisconnected(int connection);

  const int stalledWriteMs_;
  std::unique_ptr<TSlicedTcpServer> server_;
  std::map<int, Connection> connections_;
  int nextConnection_ = 1;
};

}  // namespace portiva
