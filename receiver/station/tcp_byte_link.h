#pragma once
// TTcpByteLink: a TCP client link (asynchronous connect).
// Main thread only; owns its socket.

#include "receiver/station/byte_link.h"

#include <QAbstractSocket>

class QTcpSocket;

namespace portiva {

class TTcpByteLink final : public TByteLink {
  Q_OBJECT
 public:
  TTcpByteLink(const QString& address, int port, QObject* parent = nullptr);
  ~TTcpByteLink() override;

  QString Address() const { return address_; }
  int Port() const { return port_; }

  bool IsOpen() const override;
  // Starts connecting; does nothing while connecting or connected.
  void Open() override;
  void Close() override;
  void Send(const QByteArray& text) override;

 private:
  void OnConnected();
  void OnDisconnected();
  void OnSocketError(QAbstractSocket::SocketError code);
  void OnReadyRead();

  const QString address_;
  const int port_;
  QTcpSocket* socket_;  // child
};

}  // namespace portiva
