#pragma once
// One simulated unit's connection to the receiver's panel port over TCP or UDP: sends sealed frames
// and reports every receiver frame whole. Main thread; owns its socket.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QUdpSocket>

#include <memory>

namespace portiva::unitsim {

class TUnitLink : public QObject {
  Q_OBJECT
 public:
  TUnitLink(const QString& host, quint16 port, bool tcp, QObject* parent = nullptr);

  // TCP: starts connecting (connected() follows). UDP: binds at once and emits connected().
  void Open();
  bool IsOpen() const;
  void Send(const QByteArray& frame);

 signals:
  void connected();
  void frameReceived(const QByteArray& frame);
  void failed(const QString& why);

 private:
  QHostAddress address_;
  QString host_;
  quint16 port_;
  bool tcp_;
  std::unique_ptr<QTcpSocket> tcpSocket_;
  std::unique_ptr<QUdpSocket> udpSocket_;
  QByteArray buffer_;
};

}  // namespace portiva::unitsim
