#pragma once
// TSrvSock: the server end of the viewer link. Listens on one port, registers clients by name,
// hands their data messages to the application, relays messages between clients, and sends each
// client its queued messages one at a time with acknowledgement and resend. Main thread only;
// borrows the clock, which must outlive it; owns its listener, connections and queued messages.
//
// Socket notifications are handled one at a time in arrival order, after the socket call that
// produced them has returned, so no handler runs inside another. Data messages, forwards and
// service commands count only from a registered connection; with UseViewerAuth, a connection
// registers only when OnViewerAuth accepts its login. A connection has one login attempt; its further
// bytes wait (unread) for the verdict, which comes back from the checker's thread; a refused one is
// closed and what it sent is dropped unread. Failed logins from one address are limited (see
// TLoginThrottle): the connections of a blocked address are closed without a check. With WebApi
// activated they are limited per address and login instead, since every browser session comes from
// the gateway's one address (which limits each browser address itself): a blocked login is refused
// unchecked, and the other users' logins from that address still go through.
// Client names are 8-bit texts (Latin-1); logins and passwords arrive as bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/login_throttle.h"
#include "common/send_pump.h"

namespace portiva {

class TClock;
class TLinkListener;
class TLongMsgStorage;
class TMsgCreator;
class TPMemoryStream;
class TPStringList_SelfDeletingItems;
class TRegClients;
class TSendTestManager;
class TSrvSendBuffer;
class TWatchDog;

struct TSrvSockTimings {
  int registrationMs = 20'000;  // a connection must register within this time
  int busyMs = 120'000;         // a message unacknowledged this long is sent again
  int linkTestMs = 600'000;
  int partialMs = 60'000;       // an incoming message must be complete within this time
  // A client that takes no byte of a message for this long is closed (a socket error), so that it
  // cannot hold up the messages of every other client.
  int stalledWriteMs = 120'000;
};

class TSrvSock : public QObject {
  Q_OBJECT
 public:
  // Service codes a client may send.
  enum : quint8 { kServiceStatistics = 1, kServiceStopAcks = 21, kServiceStartAcks = 22 };

  // Created inactive; Open (or SetActive(true)) starts listening.
  explicit TSrvSock(const TClock& clock, TSrvSockTimings timings = {}, QObject* parent = nullptr);
  ~TSrvSock() override;

  // Starts or stops listening; see the .cpp for every step. Queued messages survive; registrations
  // do not. Throws std::runtime_error with the system's reason when the port cannot be opened (the
  // server then stays inactive).
  void SetActive(bool value);
  bool Active() const { return active_; }
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // Applied when the listener is (re)started.
  void SetPort(quint16 port) { port_ = port; }
  quint16 Port() const { return port_; }
  quint16 ListeningPort() const;  // the port actually listened on (for Port 0); 0 when inactive

  // True: only names beginning with "webAPI-" (exact case) register, and failed logins are limited
  // per address and login; false: only other names, and failed logins are limited per address.
  void SetWebApiActivated(bool on) { webApiActivated_ = on; }
  bool WebApiActivated() const { return webApiActivated_; }
  // Registrations carry login and password (57 bytes). Takes effect at the next SetActive.
  void SetUseViewerAuth(bool on) { useViewerAuth_ = on; }
  bool UseViewerAuth() const { return useViewerAuth_; }

  // Starts the check of a login while UseViewerAuth is on and answers its verdict to come (true
  // accepts); the check is to run off the main thread. Without a checker every login is refused.
  using ViewerAuth = std::function<QFuture<bool>(int connection, const QString& client, const QString& address,
                                                 const QByteArray& login, const QByteArray& password)>;
  void SetOnViewerAuth(ViewerAuth handler) { onViewerAuth_ = std::move(handler); }

  // Queues a data message from "Srv" for the recipient, registered or not. Throws as
  // TMsgCreator::CreateDataMsg for a bad recipient name.
  void Send(const QString& recipient, quint8 cmdId, const QByteArray& data);
  // Send to every registered client, in registration order.
  void SendToAll(quint8 cmdId, const QByteArray& data);
  int ClientCount() const;
  std::vector<QString> ClientNames() const;  // registration order
  int QueuedFor(const QString& name) const;
  // Closes the connection if it is open and says so in the log; failures are ignored.
  void CloseConnection(int connection);
  QString Statistics() const;

 signals:
  void log(const QString& item);                                      // OnLog
  void recMsg(const QString& client, int proto, const QByteArray& data);  // OnRecMsg
  void clientRegister(const QString& client, const QString& ip);      // OnClientRegister
  void clientDisconnect(const QString& client);                       // OnClientDisconnect; empty when never registered
  // Failed logins blocked the address (with WebApi activated, one login from it): once per block,
  // with the attempts refused or failed so far.
  void loginsBlocked(const QString& address, int attempts, int seconds);

 private:
  void OnConnected(int connection, const QString& address);
  void OnDisconnected(int connection, const QString& address);
  void OnError(int connection, const QString& address, int code);
  void OnReceived(int connection, const QString& address, const QByteArray& bytes);

  void OnRegister(int connection, const QString& name, const QString& address);
  bool OnStorageViewerAuth(int connection, const QString& name, const QString& address, const QByteArray& login,
                           const QByteArray& password);
  void FinishLogin(int connection);
  void RefuseLogin(int connection);
  void Feed(int connection, const QString& address, QByteArrayView bytes);
  void OnData(int connection, const QByteArray& sender, quint8 cmdId, const QByteArray& data);
  void OnForward(int connection, const QByteArray& recipient, std::unique_ptr<TPMemoryStream> message);
  void OnNeedAck(int connection, const QByteArray& crc);
  void OnAck(int connection, const QByteArray& crc);
  void OnServiceCmd(int connection, quint8 code);

  bool IsRegistered(int connection) const;
  void PostPump();
  void Pump();
  void SendAcks();
  void SendLinkTests();
  void SendNextMessage();
  void OnCopyReleased();

  const TClock& clock_;
  quint16 port_ = 20000;
  bool active_ = false;
  bool webApiActivated_ = false;
  bool useViewerAuth_ = false;
  ViewerAuth onViewerAuth_;

  bool sendInProgress_ = false;
  bool acksEnabled_ = true;
  bool destroying_ = false;
  TSendPump pump_{this, [this] { Pump(); }};
  std::vector<std::pair<QByteArray, int>> acks_;  // (CRC bytes, connection) still to acknowledge

  std::unique_ptr<TLinkListener> listener_;
  std::unique_ptr<TLongMsgStorage> storage_;
  std::unique_ptr<TRegClients> registry_;
  std::unique_ptr<TMsgCreator> creator_;
  std::unique_ptr<TSrvSendBuffer> sendBuffer_;
  std::unique_ptr<TPStringList_SelfDeletingItems> busy_;
  std::unique_ptr<TSendTestManager> linkTest_;
  std::unique_ptr<TWatchDog> registrationWatchdog_;

  // The key failed logins are counted under: the address, or with WebApi activated the address and login.
  QString ThrottleKey(const QString& address, const QByteArray& login) const;

  // A login being checked (until its verdict, even when the connection goes): the registration's name,
  // address and throttle key, and what the connection sent after it.
  struct PendingLogin {
    QString name;
    QString address;
    QString throttleKey;
    QByteArray held;
    QFutureWatcher<bool>* watcher = nullptr;  // child of this server, deleted later once done
  };
  std::map<int, PendingLogin> logins_;
  std::set<int> triedLogin_;  // connections that have had their one login attempt
  TLoginThrottle throttle_;
};

}  // namespace portiva
