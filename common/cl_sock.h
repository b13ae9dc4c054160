#pragma once
// TClSock: the client end of the viewer link. Connects to the receiver's viewer port, registers
// under a client name (with login and password when authentication is used), reconnects by itself,
// sends its queued data messages one at a time with acknowledgement and resend, acknowledges what it
// receives and hands data messages to the application. Main thread only; borrows the clock, which
// must outlive it; owns its connection and queued messages.
//
// Socket notifications are handled one at a time in arrival order, after the socket call that
// produced them has returned. Client name, login and password go on the wire as Latin-1 and UTF-8
// bytes respectively (the name is an identifier, credentials are what people type).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

#include "common/send_pump.h"

class QTcpSocket;

namespace portiva {

class TClock;
class TLongMsgStorage;
class TMsgCreator;
class TPMemoryStream;
class TSendTestManager;
class TSimpleWatchDog;
class TStreamWriter;

struct TClSockTimings {
  int ackMs = 120'000;       // a sent message unacknowledged this long is sent again
  int reconnectMs = 30'000;  // wait after a lost connection or failed attempt
  int linkTestMs = 600'000;
  int partialMs = 60'000;    // an incoming message must be complete within this time
};

class TClSock : public QObject {
  Q_OBJECT
 public:
  // Created inactive with the defaults: address 0.0.0.0, port 20000, client "NoName".
  explicit TClSock(const TClock& clock, TClSockTimings timings = {}, QObject* parent = nullptr);
  ~TClSock() override;

  // Re-creates the message creator from Client (and Login, Password with UseViewerAuth), then
  // SetActive(true). Throws the creator's exception for a client name outside 1..20 bytes.
  void Open();
  void Close() { SetActive(false); }
  // Starts connecting (unless connected already) or disconnects; queued messages always stay.
  void SetActive(bool value);
  bool Active() const { return active_; }
  bool Online() const { return online_; }

  // Throws std::runtime_error("Invalid IP Address") for a text IsValidIP rejects; the old address stays.
  void SetAddress(const QString& address);
  QString Address() const { return address_; }
  void SetPort(quint16 port) { port_ = port; }
  quint16 Port() const { return port_; }
  // Stores the name and gives it to the creator, which throws for a name outside 1..20 bytes.
  void SetClient(const QString& name);
  QString Client() const { return client_; }
  void SetSrvName(const QString& name) { srvName_ = name; }  // for status texts only
  QString SrvName() const { return srvName_; }
  void SetUseViewerAuth(bool on) { useViewerAuth_ = on; }
  bool UseViewerAuth() const { return useViewerAuth_; }
  void SetLogin(const QString& login) { login_ = login; }
  void SetPassword(const QString& password) { password_ = password; }

  // Client := 20 characters, each a lower-case letter, an upper-case letter or a digit, the group
  // drawn first with equal chance, then the character within it.
  void RandomClientName();

  // Queues a data message for the recipient and asks the pump to run. Throws as
  // TMsgCreator::CreateDataMsg for a bad recipient name.
  void Send(const QString& recipient, quint8 cmdId, const QByteArray& data);

  int QueueCount() const { return int(queue_.size()); }
  QString QueueStatusText() const;  // "%d item(s)"
  int ReceivedCount() const { return receivedCount_; }          // data messages received
  int AcknowledgedCount() const { return acknowledgedCount_; }  // acknowledgements received

 signals:
  void log(const QString& item);  // OnLog
  void connected();               // OnConnect: connected, registration sent
  void disconnected();            // OnDisconnect: lost, closed or the attempt failed
  void recMsg(const QString& client, int proto, const QByteArray& data);  // OnRecMsg

 private:
  void CreateCreator();
  void OnConnected(int connection);
  void OnDisconnected(int connection);
  void OnError(int connection, int code);
  void OnAck(const QByteArray& crc);
  void PostPump();
  void Pump();
  void OnCopyReleased();

  bool active_ = false;
  bool online_ = false;
  bool sendInProgress_ = false;
  bool handingOver_ = false;  // inside the hand-over of a copy to the connection
  bool destroying_ = false;
  TSendPump pump_{this, [this] { Pump(); }};
  QByteArray ackSlot_;  // CRC of the last data message received and not yet acknowledged
  QString address_ = QStringLiteral("0.0.0.0");
  quint16 port_ = 20000;
  QString client_ = QStringLiteral("NoName");
  QString srvName_ = QStringLiteral("Server");
  bool useViewerAuth_ = false;
  QString login_;
  QString password_;
  int connection_ = 0;  // number of the current connection attempt
  int receivedCount_ = 0;
  int acknowledgedCount_ = 0;

  std::deque<std::unique_ptr<TPMemoryStream>> queue_;
  std::unique_ptr<TLongMsgStorage> storage_;
  std::unique_ptr<TMsgCreator> creator_;
  std::unique_ptr<TSimpleWatchDog> ackTimer_;
  std::unique_ptr<TSimpleWatchDog> reconnectTimer_;
  std::unique_ptr<TSendTestManager> linkTest_;
  std::unique_ptr<QTcpSocket> socket_;
  TStreamWriter* writer_ = nullptr;  // child of the socket
};

}  // namespace portiva
