#pragma once
// TWebGateway: the web console's server. Answers the HTTP API and the page files, logs browser
// sessions in through their own link to the receiver, pushes each session's link messages to its
// live sockets, and keeps the gateway's own link for /metrics, /healthz and the device table. Main thread only; borrows
// the clock, which must outlive it; owns the HTTP server, the sessions and every link.

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/link_query_format.h"
#include "common/login_throttle.h"
#include "web/http_reply.h"
#include "web/live_json.h"
#include "web/session_link.h"
#include "web/web_devices.h"
#include "web/web_sessions.h"

class QTcpSocket;
class QWebSocket;

namespace portiva {

class TClock;
class TWebListener;

struct TWebGatewaySetup {
  QString receiverAddress;
  quint16 receiverPort = 0;
  QString login;  // the own link's; empty: the plain registration
  QString password;
  int loginTimeoutMs = 10'000;
  int sessionIdleMs = 30 * 60'000;  // a session without a live socket or request this long ends
  int ownLinkRetryMs = 10'000;
  int historyTimeoutMs = 15'000;
  int statusPollMs = 5'000;  // the own link asks the receiver's status this often, for /metrics
  TClSockTimings linkTimings = TSessionLinkSetup{}.timings;
};

class TWebGateway : public QObject {
  Q_OBJECT
 public:
  static constexpr qsizetype kMaxBody = 8 * 1024;
  static constexpr int kMaxSessions = 500;  // each holds a link connection to the receiver
  static constexpr qsizetype kMaxSocketMessage = 4 * 1024;
  static constexpr qint64 kMaxSocketBacklog = 32 * 1024 * 1024;  // a browser this far behind is closed

  TWebGateway(const TClock& clock, TWebGatewaySetup setup, QObject* parent = nullptr);
  ~TWebGateway() override;

  // Listens (HTTPS with `tls`) and opens the own link; answers the port listened on. Throws
  // std::runtime_error with the system's reason when the port cannot be opened.
  quint16 Listen(const QHostAddress& address, quint16 port, std::optional<QSslConfiguration> tls = std::nullopt);
  // Ends every session and closes every link and socket.
  void Stop();

  bool OwnLinkRegistered() const { return ownLink_ && ownLink_->Registered(); }
  int SessionCount() const { return sessions_.Count(); }

 signals:
  // One bounded line per notable event (logins, refusals, bad requests), never a password.
  void log(const QString& line);

 private:
  struct Live;  // a session's link, live state and sockets
  class Front;  // the HTTP server

  void Handle(const QHttpServerRequest& request, QTcpSocket* socket);
  void Reply(QTcpSocket* socket, const THttpReply& reply);
  void Reply(const QPointer<QTcpSocket>& socket, const THttpReply& reply);
  THttpReply Route(const QHttpServerRequest& request, QTcpSocket* socket, bool& answered);

  THttpReply PageFile(const QString& path) const;
  void Login(const QHttpServerRequest& request, QTcpSocket* socket);
  THttpReply SessionReply(const TWebSession& session) const;
  THttpReply Logout(TWebSession& session);
  THttpReply Devices(const QHttpServerRequest& request, bool csv);
  THttpReply UnitCommand(const QHttpServerRequest& request, const TWebSession& session, int unit);
  // Asks the receiver over the session's link; the answer (or a 503 after historyTimeoutMs) follows.
  void History(const QHttpServerRequest& request, const TWebSession& session, QTcpSocket* socket);
  void OnHistoryAnswer(const QByteArray& data);
  THttpReply Healthz() const;
  THttpReply Metrics() const;

  // The session of the request's cookie; with `needToken`, also the X-Portiva-Token header.
  TWebSession* Authorised(const QHttpServerRequest& request, bool needToken, THttpReply& refusal);

  // The session a live socket's upgrade belongs to: its path, cookie and token; nullptr when none.
  TWebSession* LiveSession(const QUrl& url, QByteArrayView cookieHeader);
  // The check at the upgrade; a refusal is answered here with 401.
  bool AllowUpgrade(const QHttpServerRequest& request, QTcpSocket* socket);
  void OnWebSocket();
  void AcceptLive(std::unique_ptr<QWebSocket> socket);
  void Push(Live& live, const QJsonObject& message);
  void PushAll(const QJsonObject& message);
  void OnLinkMessage(Live* live, int cmdId, const QByteArray& data);
  // `id` is a copy: callers pass the id held by the session that this ends and frees.
  void EndSession(QString id, const QString& why);
  void SweepIdle();
  void StartOwnLink();
  void Bad(const QHttpServerRequest& request, const QString& why);

  const TClock& clock_;
  TWebGatewaySetup setup_;
  std::unique_ptr<Front> http_;
  TWebListener* listener_ = nullptr;  // child of http_
  bool tls_ = false;
  QString started_;
  TWebSessions sessions_;
  std::map<QString, std::unique_ptr<Live>> lives_;  // by session id
  TLoginThrottle throttle_;
  TWebDevices devices_;
  TLiveState status_;  // the latest counters and station state from any link, for /metrics
  std::unique_ptr<TSessionLink> ownLink_;
  bool receiverChecksLogins_ = true;
  QTimer sweep_;
  QTimer ownLinkRetry_;
  QTimer statusPoll_;
  std::optional<TReceiverStatusReport> receiverStatus_;
  qint64 nextRequestId_ = 1;
  struct PendingHistory {
    QPointer<QTcpSocket> socket;
    QTimer* timeout = nullptr;  // child of the gateway
  };
  std::map<qint64, PendingHistory> histories_;  // by request id
};

}  // namespace portiva
