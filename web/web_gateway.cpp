/*
 * Serves the web console: static pages, a JSON API, plain-text metrics and a WebSocket live feed
 * for each browser session. Each browser login opens its own TSessionLink to the receiver with the
 * browser's credentials, and the session becomes usable only once that link is accepted. A
 * separate own link with the gateway's login feeds health, metrics and status, and brings the
 * device table while it is registered. Messages from every link pass through OnLinkMessage, which
 * updates the shared table copy, answers pending history requests by id and pushes live JSON to
 * the session's sockets. Listen starts the timers and the own link; Stop ends all sessions.
 */
#include "web/web_gateway.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QWebSocket>

#include <exception>
#include <stdexcept>

#include "common/clock.h"
#include "common/command_frames.h"
#include "common/date_text.h"
#include "common/unit_id_codec.h"
#include "common/viewer_message_format.h"
#include "web/web_commands.h"
#include "web/web_listener.h"
#include "web/web_metrics.h"

namespace portiva {

namespace {

using Method = QHttpServerRequest::Method;

// The longest client-supplied text kept in a log line.
constexpr int kMaxLogText = 120;
constexpr int kSweepMs = 60'000;
// Counted in UTF-8 bytes at the login check: a user or password longer than this never reaches the
// receiver.
constexpr int kLoginChars = 10;  // the link's login and password fields

// Control characters become '?' so client text cannot break a log line. Text longer than 120
// characters is cut to 120 and followed by "...".
QString Bounded(QString text) {
  text.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral("?"));
  return text.size() > kMaxLogText ? text.left(kMaxLogText) + QStringLiteral("...") : text;
}

// Chosen by file suffix only; an unknown suffix is served as plain text.
QByteArray ContentTypeOf(const QString& file) {
  if (file.endsWith(QLatin1String(".html"))) return "text/html; charset=utf-8";
  if (file.endsWith(QLatin1String(".js"))) return "text/javascript; charset=utf-8";
  if (file.endsWith(QLatin1String(".css"))) return "text/css; charset=utf-8";
  if (file.endsWith(QLatin1String(".svg"))) return "image/svg+xml";
  if (file.endsWith(QLatin1String(".png"))) return "image/png";
  if (file.endsWith(QLatin1String(".ico"))) return "image/x-icon";
  if (file.endsWith(QLatin1String(".json"))) return "application/json";
  return "text/plain; charset=utf-8";
}

// Marks API answers that carry session or live data, so browsers and caches keep no copy of them.
THttpReply NoStore(THttpReply reply) {
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

}  // namespace

class TWebGateway::Front : public QAbstractHttpServer {
 public:
  std::function<void(const QHttpServerRequest&, QTcpSocket*)> onRequest;
  std::function<bool(const QHttpServerRequest&, QTcpSocket*)> onUpgrade;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    // A WebSocket upgrade goes ahead when this answers true without writing anything; on false the
    // base class closes the connection.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) return onUpgrade(request, socket);
    onRequest(request, socket);
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

// Per-session state, kept in lives_ under the session id from login until EndSession.
struct TWebGateway::Live {
  QString id;
  QString user;
  TSessionLink* link = nullptr;  // child of the gateway; deleted later when the session ends
  // Set only when the session's link is accepted. Authorised and LiveSession refuse a session
  // without it, so a login still waiting counts as not logged in.
  bool loggedIn = false;
  TLiveState state;
  // Starts as "Connected" because a session becomes usable only after its link has registered.
  QString linkText = QStringLiteral("Connected");
  bool linkUp = true;
  std::vector<QWebSocket*> sockets;  // children of the gateway
};

// Only wiring happens here; the timers and the own link start in Listen.
TWebGateway::TWebGateway(const TClock& clock, TWebGatewaySetup setup, QObject* parent)
    : QObject(parent), clock_(clock), setup_(std::move(setup)), http_(std::make_unique<Front>()) {
  http_->onRequest = [this](const QHttpServerRequest& request, QTcpSocket* socket) { Handle(request, socket); };
  http_->onUpgrade = [this](const QHttpServerRequest& request, QTcpSocket* socket) {
    return AllowUpgrade(request, socket);
  };
  connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, this, &TWebGateway::OnWebSocket);
  sweep_.setInterval(kSweepMs);
  connect(&sweep_, &QTimer::timeout, this, &TWebGateway::SweepIdle);
  statusPoll_.setInterval(setup_.statusPollMs);
  connect(&statusPoll_, &QTimer::timeout, this, [this] {
    // Polls only while the own link is registered. Each request takes a fresh id from the same
    // counter that history requests use.
    if (ownLink_ && ownLink_->Registered()) ownLink_->Send(viewer_msg::kStatusRequest, EncodeStatusRequest(nextRequestId_++));
  });
  ownLinkRetry_.setSingleShot(true);
  ownLinkRetry_.setInterval(setup_.ownLinkRetryMs);
  connect(&ownLinkRetry_, &QTimer::timeout, this, &TWebGateway::StartOwnLink);
}

TWebGateway::~TWebGateway() { Stop(); }

// Throws std::runtime_error with the listener's reason when the address cannot be bound, deleting
// the listener first. Only a bound listener is handed to the HTTP front.
quint16 TWebGateway::Listen(const QHostAddress& address, quint16 port, std::optional<QSslConfiguration> tls) {
  tls_ = tls.has_value();
  auto* listener = new TWebListener(std::move(tls));
  if (!listener->listen(address, port)) {
    const QString reason = listener->errorString();
    delete listener;
    throw std::runtime_error(reason.toStdString());
  }
  http_->bind(listener);
  listener_ = listener;
  // started_ goes into the hello message of every live socket.
  started_ = DateTimeText(clock_.now());
  sweep_.start();
  statusPoll_.start();
  StartOwnLink();
  return listener->serverPort();
}

void TWebGateway::Stop() {
  sweep_.stop();
  statusPoll_.stop();
  ownLinkRetry_.stop();
  std::vector<QString> ids;
  // The ids are copied first because EndSession erases entries from lives_. An empty reason writes
  // no log line.
  for (const auto& [id, live] : lives_) ids.push_back(id);
  for (const QString& id : ids) EndSession(id, {});
  if (ownLink_) ownLink_->Stop();
  if (listener_) listener_->close();
}

// ---- HTTP -------------------------------------------------------------------------------------

void TWebGateway::Handle(const QHttpServerRequest& request, QTcpSocket* socket) {
  try {
    // Login and History write their replies themselves, later, and set `answered`; every other
    // route's reply is written here. Any exception becomes a 500 with a log line.
    bool answered = false;
    const THttpReply reply = Route(request, socket, answered);
    if (!answered) Reply(socket, reply);
  } catch (const std::exception& e) {
    emit log(QStringLiteral("Error in HandleRequest: %1").arg(Bounded(QString::fromUtf8(e.what()))));
    Reply(socket, ErrorReply(500, QStringLiteral("internal error")));
  }
}

void TWebGateway::Reply(QTcpSocket* socket, const THttpReply& reply) {
  // A socket that is already gone or closed gets nothing, and the reply is dropped.
  if (socket && socket->state() == QAbstractSocket::ConnectedState) socket->write(HttpResponseBytes(reply));
}

// A QPointer held across an asynchronous wait is null once its socket is deleted, which the check
// above handles.
void TWebGateway::Reply(const QPointer<QTcpSocket>& socket, const THttpReply& reply) { Reply(socket.data(), reply); }

void TWebGateway::Bad(const QHttpServerRequest& request, const QString& why) {
  emit log(QStringLiteral("Bad request from [%1]: %2: %3")
               .arg(request.remoteAddress().toString(), Bounded(request.url().path()), Bounded(why)));
}

THttpReply TWebGateway::Route(const QHttpServerRequest& request, QTcpSocket* socket, bool& answered) {
  const QString path = request.url().path();
  const Method method = request.method();
  const auto wrongMethod = [&] { return ErrorReply(405, QStringLiteral("method not allowed")); };
  // The body limit is checked before routing, so it applies to every path.
  if (request.body().size() > kMaxBody) {
    Bad(request, QStringLiteral("body of %1 bytes").arg(request.body().size()));
    return ErrorReply(400, QStringLiteral("request body too large"));
  }

  // These paths need no session. Everything under /api/ below needs a logged-in session, and a
  // POST also needs the token.
  if (path == QLatin1String("/")) return method == Method::Get ? PageFile(QStringLiteral("index.html")) : wrongMethod();
  if (path.startsWith(QLatin1String("/page/"))) return method == Method::Get ? PageFile(path.mid(6)) : wrongMethod();
  if (path == QLatin1String("/healthz")) return method == Method::Get ? Healthz() : wrongMethod();
  if (path == QLatin1String("/metrics")) return method == Method::Get ? Metrics() : wrongMethod();
  if (path == QLatin1String("/api/login")) {
    if (method != Method::Post) return wrongMethod();
    // The reply follows later, from the login verdict of the session's link.
    answered = true;
    Login(request, socket);
    return {};
  }
  if (!path.startsWith(QLatin1String("/api/"))) return ErrorReply(404, QStringLiteral("not found"));

  const bool post = method == Method::Post;
  if (method != Method::Get && !post) return wrongMethod();
  THttpReply refusal;
  // A POST is the only request that must carry the token.
  TWebSession* session = Authorised(request, post, refusal);
  if (!session) return refusal;

  if (path == QLatin1String("/api/session")) return post ? wrongMethod() : SessionReply(*session);
  if (path == QLatin1String("/api/logout")) return post ? Logout(*session) : wrongMethod();
  if (path == QLatin1String("/api/devices")) return post ? wrongMethod() : Devices(request, false);
  if (path == QLatin1String("/api/devices.csv")) return post ? wrongMethod() : Devices(request, true);
  if (path == QLatin1String("/api/history")) {
    if (post) return wrongMethod();
    answered = true;
    History(request, *session, socket);
    return {};
  }
  if (path == QLatin1String("/api/commands")) return post ? wrongMethod() : NoStore(JsonReply(CommandMenuJson()));
  // Exactly four hex digits are accepted: "/api/units/00FF/command" gives unit 255.
  static const QRegularExpression kUnitCommand(QStringLiteral("^/api/units/([0-9A-Fa-f]{4})/command$"));
  if (const QRegularExpressionMatch unit = kUnitCommand.match(path); unit.hasMatch()) {
    return post ? UnitCommand(request, *session, unit.captured(1).toInt(nullptr, 16)) : wrongMethod();
  }
  // Reached only without an upgrade header, since upgrades are handled before routing.
  if (path == QLatin1String("/api/live")) return ErrorReply(400, QStringLiteral("a WebSocket upgrade only"));
  return ErrorReply(404, QStringLiteral("not found"));
}

void TWebGateway::History(const QHttpServerRequest& request, const TWebSession& session, QTcpSocket* socket) {
  // The URL's fields become the link's query, so one decoder checks them for both.
  const QUrlQuery url = request.query();
  QJsonObject fields;
  for (const char* key : {"from", "to", "unit", "account", "code", "state"}) {
    const QString k = QLatin1String(key);
    if (url.hasQueryItem(k)) fields.insert(k, url.queryItemValue(k, QUrl::FullyDecoded));
  }
  // A limit that is not an integer becomes the string "bad", so the decoder rejects the query
  // instead of silently dropping the field.
  if (url.hasQueryItem(QStringLiteral("limit"))) {
    bool ok = false;
    const int limit = url.queryItemValue(QStringLiteral("limit")).toInt(&ok);
    fields.insert(QStringLiteral("limit"), ok ? QJsonValue(limit) : QJsonValue(QStringLiteral("bad")));
  }
  // The id is set before decoding and taken at the increment below, so the decoded query and the
  // pending entry share it.
  fields.insert(QStringLiteral("id"), nextRequestId_);
  const std::optional<THistoryQuery> query =
      DecodeHistoryQuery(QJsonDocument(fields).toJson(QJsonDocument::Compact));
  if (!query) {
    Bad(request, QStringLiteral("history query does not parse"));
    Reply(socket, ErrorReply(400, QStringLiteral("bad history query")));
    return;
  }
  const qint64 id = nextRequestId_++;
  // One timer per request. Whichever comes first, answer or timeout, removes the entry, and the
  // other then finds nothing.
  auto* timeout = new QTimer(this);
  timeout->setSingleShot(true);
  connect(timeout, &QTimer::timeout, this, [this, id] {
    const auto it = histories_.find(id);
    if (it == histories_.end()) return;
    Reply(it->second.socket, ErrorReply(503, QStringLiteral("The receiver did not answer the history query")));
    it->second.timeout->deleteLater();
    histories_.erase(it);
  });
  histories_[id] = {QPointer<QTcpSocket>(socket), timeout};
  timeout->start(setup_.historyTimeoutMs);
  // The query goes out on the session's own link; the answer is matched by id alone, whichever
  // link brings it.
  lives_.at(session.id)->link->Send(viewer_msg::kHistoryRequest, EncodeHistoryQuery(*query));
}

void TWebGateway::OnHistoryAnswer(const QByteArray& data) {
  const std::optional<THistoryAnswer> answer = DecodeHistoryAnswer(data);
  // An answer that does not decode, or whose request has already timed out, is dropped.
  if (!answer) return;
  const auto it = histories_.find(answer->id);
  if (it == histories_.end()) return;
  // The answer is re-encoded as JSON, and its correlation id is removed before it reaches the
  // browser.
  QJsonObject body = QJsonDocument::fromJson(EncodeHistoryAnswer(*answer)).object();
  body.remove(QStringLiteral("id"));
  Reply(it->second.socket, NoStore(JsonReply(body)));
  it->second.timeout->deleteLater();
  histories_.erase(it);
}

THttpReply TWebGateway::UnitCommand(const QHttpServerRequest& request, const TWebSession& session, int unit) {
  const std::optional<TWebCommandRequest> command = ParseCommandRequest(request.body());
  if (!command) {
    Bad(request, QStringLiteral("command body does not parse"));
    return ErrorReply(400, QStringLiteral("expected {\"command\":\"...\",\"input\":\"...\",\"confirmed\":false}"));
  }
  // Planned against the gateway's table copy at the current time, so the rules see the same rows
  // the browser pages through.
  const TWebCommandOutcome outcome = PlanWebCommand(devices_.Table(), unit, *command, clock_.now());
  if (outcome.kind == TWebCommandOutcome::Kind::Bad) {
    Bad(request, outcome.text);
    return ErrorReply(400, outcome.text);
  }
  // Only a Sent outcome reaches the receiver; Confirm and Refused are only answered to the
  // browser.
  if (outcome.kind == TWebCommandOutcome::Kind::Sent) {
    lives_.at(session.id)->link->Send(viewer_msg::kUnitCommand, outcome.message);
    emit log(QStringLiteral("Command <%1> to unit %2 by [%3]")
                 .arg(Bounded(command->name), UnitIdText(unit), Bounded(session.user)));
    // As the viewer does: a deleted unit leaves the table at once, before the receiver's next one.
    if (command->name == command::kRemoveUnit && devices_.Remove(unit)) {
      PushAll(DevicesJson(devices_.Version(), devices_.Total()));
    }
  }
  return NoStore(JsonReply(CommandOutcomeJson(outcome)));
}

THttpReply TWebGateway::PageFile(const QString& name) const {
  // A name must be path segments of letters, digits, '_' and '-', ending in one extension. So
  // "css/app.css" passes, while "../x" and "a//b.js" do not. Files come from Qt resources under
  // :/page/.
  static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*\\.[A-Za-z0-9]+$"));
  QFile file(QStringLiteral(":/page/") + name);
  if (!kSafe.match(name).hasMatch() || !file.open(QIODevice::ReadOnly)) {
    return ErrorReply(404, QStringLiteral("not found"));
  }
  // Pages get a restrictive content policy and may not be framed; no-cache makes browsers
  // revalidate them.
  THttpReply reply{200, ContentTypeOf(name), file.readAll(), {}};
  reply.headers.emplace_back("Content-Security-Policy",
                             "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                             "frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
  reply.headers.emplace_back("X-Frame-Options", "DENY");
  reply.headers.emplace_back("Cache-Control", "no-cache");
  return reply;
}

TWebSession* TWebGateway::Authorised(const QHttpServerRequest& request, bool needToken, THttpReply& refusal) {
  // The session comes from the cookie, and it still needs its Live entry with an accepted link;
  // otherwise the answer is 401.
  TWebSession* session = sessions_.Find(TWebSessions::CookieValue(request.value("cookie")), clock_.now());
  const auto live = session ? lives_.find(session->id) : lives_.end();
  if (!session || live == lives_.end() || !live->second->loggedIn) {
    refusal = ErrorReply(401, QStringLiteral("not logged in"));
    return nullptr;
  }
  // The token is the one SessionReply hands out; a POST without a matching one gets 403.
  if (needToken && !TWebSessions::TokenMatches(*session, request.value("x-portiva-token"))) {
    Bad(request, QStringLiteral("no valid token"));
    refusal = ErrorReply(403, QStringLiteral("missing or wrong X-Portiva-Token"));
    return nullptr;
  }
  return session;
}

THttpReply TWebGateway::SessionReply(const TWebSession& session) const {
  return NoStore(JsonReply({{QStringLiteral("user"), session.user},
                            {QStringLiteral("token"), QString::fromLatin1(session.token)}}));
}

// The checks run in order: body shape (400), whether the receiver checks logins at all (503), the
// session cap (503), the per-address throttle (429), then lengths, which count as a failed login.
// The HTTP reply is written only when the new link's verdict arrives.
void TWebGateway::Login(const QHttpServerRequest& request, QTcpSocket* socket) {
  // The browser may go away during the wait; the QPointer then turns the late reply into nothing.
  const QPointer<QTcpSocket> peer(socket);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &error);
  const QJsonObject body = doc.object();
  if (error.error != QJsonParseError::NoError || !doc.isObject() || !body.value(QStringLiteral("user")).isString() ||
      !body.value(QStringLiteral("password")).isString()) {
    Bad(request, QStringLiteral("login body does not parse"));
    Reply(peer, ErrorReply(400, QStringLiteral("expected {\"user\":\"...\",\"password\":\"...\"}")));
    return;
  }
  const QString user = body.value(QStringLiteral("user")).toString().trimmed();
  const QString password = body.value(QStringLiteral("password")).toString().trimmed();
  const QString address = request.remoteAddress().toString();
  if (!receiverChecksLogins_) {
    Reply(peer, ErrorReply(503, QStringLiteral("The receiver does not check web logins (UseWebApiAuth is off)")));
    return;
  }
  if (sessions_.Count() >= kMaxSessions) {
    emit log(QStringLiteral("Login from [%1] refused: %2 sessions open").arg(address).arg(sessions_.Count()));
    Reply(peer, ErrorReply(503, QStringLiteral("Too many sessions: try again later")));
    return;
  }
  if (!throttle_.StartCheck(address, clock_.now())) {
    emit log(QStringLiteral("Login from [%1] refused: too many failed logins").arg(address));
    Reply(peer, ErrorReply(429, QStringLiteral("Too many failed logins: try again later")));
    return;
  }
  // Reports the failed attempt to the throttle through Finished and logs the block it returns, if
  // any, then answers 401.
  const auto refuse = [this, peer, address, user] {
    if (const auto block = throttle_.Finished(address, clock_.now(), false)) {
      emit log(QStringLiteral("Too many failed logins from [%1] (%2 attempts): refused for %3 s")
                   .arg(address)
                   .arg(block->attempts)
                   .arg(block->durationMs / 1000));
    }
    emit log(QStringLiteral("Login [%1] from [%2] refused").arg(Bounded(user), address));
    Reply(peer, ErrorReply(401, QStringLiteral("Wrong user or password")));
  };
  // What the link cannot carry, the receiver would refuse: it is not forwarded.
  if (user.isEmpty() || user.toUtf8().size() > kLoginChars || password.toUtf8().size() > kLoginChars) {
    refuse();
    return;
  }

  // The session exists before the verdict; a refused or unreachable link removes it again through
  // EndSession.
  TWebSession& session = sessions_.Create(user, address, clock_.now());
  auto live = std::make_unique<Live>();
  live->id = session.id;
  live->user = user;
  // The device table comes once, through the own link; a session's link takes it only while the
  // own link is not there to bring it (no login of its own, or not yet registered).
  const QString prefix = OwnLinkRegistered() ? QLatin1String(viewer_msg::kNoTablePrefix) : QStringLiteral("webAPI-");
  TSessionLinkSetup link{setup_.receiverAddress, setup_.receiverPort, prefix + session.id,
                         user, password, setup_.loginTimeoutMs, setup_.linkTimings};
  live->link = new TSessionLink(clock_, std::move(link), this);
  // The lambdas keep this pointer. EndSession disconnects the link from the gateway before the
  // Live is freed, so the lambdas never run after that.
  Live* raw = live.get();
  lives_[session.id] = std::move(live);
  connect(raw->link, &TSessionLink::message, this,
          [this, raw](int cmdId, const QByteArray& data) { OnLinkMessage(raw, cmdId, data); });
  connect(raw->link, &TSessionLink::linkChanged, this, [this, raw](const QString& text, bool up) {
    raw->linkText = text;
    raw->linkUp = up;
    Push(*raw, LinkJson(text, up));
  });
  connect(raw->link, &TSessionLink::loginDecided, this,
          [this, raw, peer, address, refuse, id = session.id](TSessionLink::State state) {
            switch (state) {
              case TSessionLink::State::Accepted: {
                // The success is reported to the throttle through Finished.
                throttle_.Finished(address, clock_.now(), true);
                raw->loggedIn = true;
                // The session may have been removed in the meantime; then no reply is written.
                TWebSession* s = sessions_.FindById(id);
                if (!s) return;
                emit log(QStringLiteral("Login [%1] from [%2] as link %3").arg(Bounded(s->user), address,
                                                                              raw->link->ClientName()));
                THttpReply reply = SessionReply(*s);
                // HttpOnly keeps the secret from page scripts, and SameSite=Strict keeps it out of
                // other sites' requests. Secure is added when the console is served over TLS.
                QByteArray cookie = QByteArray(TWebSessions::kCookieName) + '=' + s->secret +
                                    "; HttpOnly; SameSite=Strict; Path=/";
                if (tls_) cookie += "; Secure";
                reply.headers.emplace_back("Set-Cookie", cookie);
                Reply(peer, reply);
                return;
              }
              case TSessionLink::State::Refused:
                // A refusal after acceptance comes from a reconnect the receiver closed. It ends
                // the session with a logged reason and does not go through refuse.
                if (raw->loggedIn) {
                  EndSession(id, QStringLiteral("the receiver no longer accepts its login"));
                  return;
                }
                EndSession(id, {});
                refuse();
                return;
              case TSessionLink::State::Unreachable:
                // The throttle check begun by StartCheck is closed with Abandoned rather than
                // through Finished.
                throttle_.Abandoned(address, clock_.now());
                EndSession(id, {});
                emit log(QStringLiteral("Login from [%1]: the receiver does not answer").arg(address));
                Reply(peer, ErrorReply(503, QStringLiteral("The receiver cannot be reached")));
                return;
              case TSessionLink::State::LoggingIn:
                return;
            }
          });
  raw->link->Start();
}

THttpReply TWebGateway::Logout(TWebSession& session) {
  const QString user = session.user;
  EndSession(session.id, QStringLiteral("logged out"));
  // Answers 204 with the cookie emptied and expired by Max-Age=0, with the same attributes it was
  // set with.
  THttpReply reply{204, {}, {}, {}};
  reply.headers.emplace_back("Set-Cookie", QByteArray(TWebSessions::kCookieName) +
                                               "=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0" +
                                               (tls_ ? "; Secure" : ""));
  return reply;
}

THttpReply TWebGateway::Devices(const QHttpServerRequest& request, bool csv) {
  QString error;
  const std::optional<TDeviceQuery> query = TWebDevices::ParseQuery(request.query(), error);
  if (!query) {
    Bad(request, error);
    return ErrorReply(400, error);
  }
  const QDateTime now = clock_.now();
  // The JSON window and the CSV use the same parsed query. The CSV is sent as a download whose
  // file name is made from the current time.
  if (!csv) return NoStore(JsonReply(devices_.Window(*query, now)));
  THttpReply reply{200, "text/csv; charset=utf-8", devices_.Csv(*query, now), {}};
  reply.headers.emplace_back("Content-Disposition",
                             "attachment; filename=\"" + DeviceExportFileName(now).toLatin1() + '"');
  return NoStore(reply);
}

THttpReply TWebGateway::Healthz() const {
  // Healthy only while the own link is registered; otherwise the answer is 503 with the reason.
  return NoStore(OwnLinkRegistered() ? TextReply("ok\n") : TextReply("receiver link not registered\n", 503));
}

THttpReply TWebGateway::Metrics() const {
  TWebMetrics m;
  m.linkUp = OwnLinkRegistered();
  m.unitsInUse = devices_.Total();
  m.live = status_;
  m.status = receiverStatus_;
  // Only logged-in sessions are counted, while sockets are counted for every entry.
  for (const auto& [id, live] : lives_) {
    if (live->loggedIn) ++m.sessions;
    m.liveSockets += int(live->sockets.size());
  }
  return NoStore({200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(m), {}});
}

// ---- live sockets -----------------------------------------------------------------------------

void TWebGateway::OnWebSocket() {
  // Each pending socket is taken in turn; an exception from one is logged and the rest are still
  // accepted.
  while (http_->hasPendingWebSocketConnections()) {
    try {
      AcceptLive(http_->nextPendingWebSocketConnection());
    } catch (const std::exception& e) {
      emit log(QStringLiteral("Error in OnWebSocket: %1").arg(Bounded(QString::fromUtf8(e.what()))));
    }
  }
}

// Browsers cannot add headers to a WebSocket upgrade, so the token comes as the "token" query
// item. The cookie, the logged-in link and the token must all hold.
TWebSession* TWebGateway::LiveSession(const QUrl& url, QByteArrayView cookieHeader) {
  if (url.path() != QLatin1String("/api/live")) return nullptr;
  TWebSession* session = sessions_.Find(TWebSessions::CookieValue(cookieHeader), clock_.now());
  const auto live = session ? lives_.find(session->id) : lives_.end();
  if (live == lives_.end() || !live->second->loggedIn) return nullptr;
  const QByteArray token = QUrlQuery(url).queryItemValue(QStringLiteral("token")).toLatin1();
  return TWebSessions::TokenMatches(*session, token) ? session : nullptr;
}

bool TWebGateway::AllowUpgrade(const QHttpServerRequest& request, QTcpSocket* socket) {
  try {
    // Returning true lets the upgrade go ahead. A refusal writes 401 with Connection: close and
    // returns false, so the base class closes the connection.
    if (LiveSession(request.url(), request.value("cookie"))) return true;
    emit log(QStringLiteral("Live socket from [%1] refused: no session or token")
                 .arg(request.remoteAddress().toString()));
    THttpReply refusal = ErrorReply(401, QStringLiteral("not logged in"));
    refusal.headers.emplace_back("Connection", "close");
    Reply(socket, refusal);
  } catch (const std::exception& e) {
    emit log(QStringLiteral("Error in AllowUpgrade: %1").arg(Bounded(QString::fromUtf8(e.what()))));
  }
  return false;
}

void TWebGateway::AcceptLive(std::unique_ptr<QWebSocket> owned) {
  QWebSocket* socket = owned.release();
  socket->setParent(this);
  // The socket deletes itself on disconnect, whether it is refused below or kept.
  connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
  // Checked at the upgrade already; a session ended since then leaves no socket behind.
  TWebSession* session = LiveSession(socket->request().url(), socket->request().rawHeader("Cookie"));
  if (!session) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not logged in"));
    return;
  }
  const auto it = lives_.find(session->id);
  // LiveSession found a logged-in Live for this session, so the lookup above cannot miss.
  socket->setMaxAllowedIncomingFrameSize(kMaxSocketMessage);
  socket->setMaxAllowedIncomingMessageSize(kMaxSocketMessage);
  Live* live = it->second.get();
  live->sockets.push_back(socket);
  connect(socket, &QWebSocket::disconnected, this, [this, live, socket, id = live->id] {
    // The Live may already have been freed by EndSession, so the captured pointer is used only
    // while its id is still in lives_.
    if (!lives_.count(id)) return;
    std::erase(live->sockets, socket);
  });
  const auto refuse = [this, socket](const QString& why) {
    emit log(QStringLiteral("Live socket from [%1] closed: %2").arg(socket->peerAddress().toString(), why));
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
  };
  // A browser may only send pings; any other message closes the socket with a policy violation.
  connect(socket, &QWebSocket::textMessageReceived, this, [refuse](const QString& message) {
    if (!IsPing(message.toUtf8())) refuse(QStringLiteral("a message that is no ping"));
  });
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [refuse](const QByteArray&) { refuse(QStringLiteral("a binary message")); });

  const auto send = [socket](const QJsonObject& message) {
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  };
  // Every new socket gets the snapshot in this order, so the page holds the whole state before the
  // first push.
  send(HelloJson(live->user, started_));
  send(LinkJson(live->linkText, live->linkUp));
  send(CountersJson(live->state));
  send(StationJson(live->state));
  send(DevicesJson(devices_.Version(), devices_.Total()));
}

void TWebGateway::Push(Live& live, const QJsonObject& message) {
  if (live.sockets.empty()) return;
  // The message is serialised once for all sockets. The loop runs over a copy because aborting a
  // socket can remove it from live.sockets.
  const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
  for (QWebSocket* socket : std::vector<QWebSocket*>(live.sockets)) {
    // A socket with more than kMaxSocketBacklog bytes still unsent is aborted instead of being
    // given more to queue.
    if (socket->bytesToWrite() > kMaxSocketBacklog) {
      emit log(QStringLiteral("Live socket from [%1] closed: it does not keep up")
                   .arg(socket->peerAddress().toString()));
      socket->abort();
      continue;
    }
    socket->sendTextMessage(text);
  }
}

void TWebGateway::PushAll(const QJsonObject& message) {
  for (auto& [id, live] : lives_) Push(*live, message);
}

void TWebGateway::OnLinkMessage(Live* live, int cmdId, const QByteArray& data) {
  try {
    // The table, history answers and status answers are handled the same way whichever link brings
    // them, the own link or a session's.
    if (cmdId == viewer_msg::kDeviceTable) {
      if (devices_.Apply(data)) PushAll(DevicesJson(devices_.Version(), devices_.Total()));
      return;
    }
    if (cmdId == viewer_msg::kHistoryAnswer) {
      OnHistoryAnswer(data);
      return;
    }
    if (cmdId == viewer_msg::kStatusAnswer) {
      if (const std::optional<TReceiverStatusReport> report = DecodeStatusReport(data)) receiverStatus_ = report;
      return;
    }
    // Every link's message updates the gateway-wide counters used by /metrics; the own link passes
    // a null live and stops there.
    LiveJsonOf(status_, cmdId, data);
    if (!live) return;
    if (const std::optional<QJsonObject> json = LiveJsonOf(live->state, cmdId, data)) Push(*live, *json);
  } catch (const std::exception& e) {
    emit log(QStringLiteral("Error in OnLinkMessage: %1").arg(Bounded(QString::fromUtf8(e.what()))));
  }
}

// ---- sessions and the own link ----------------------------------------------------------------

void TWebGateway::EndSession(QString id, const QString& why) {
  // The entry is moved out and erased first, so disconnect handlers that check lives_ already find
  // it gone.
  const auto it = lives_.find(id);
  if (it == lives_.end()) return;
  std::unique_ptr<Live> live = std::move(it->second);
  lives_.erase(it);
  if (!why.isEmpty()) emit log(QStringLiteral("Session of [%1] ended: %2").arg(Bounded(live->user), why));
  for (QWebSocket* socket : live->sockets) socket->close(QWebSocketProtocol::CloseCodeNormal, why);
  // Disconnecting first keeps the link's remaining signals from reaching the freed Live.
  // deleteLater is used because this may run inside the link's own loginDecided signal.
  live->link->disconnect(this);
  live->link->Stop();
  live->link->deleteLater();
  sessions_.Remove(id);
}

void TWebGateway::SweepIdle() {
  // Example: a sessionIdleMs of 1,800,000 ends sessions unused for more than 30 minutes and logs
  // "unused for 30 min".
  const QDateTime limit = clock_.now().addMSecs(-setup_.sessionIdleMs);
  for (const QString& id : sessions_.UnusedSince(limit)) {
    const auto it = lives_.find(id);
    if (it != lives_.end() && !it->second->sockets.empty()) continue;  // a live console keeps it
    EndSession(id, QStringLiteral("unused for %1 min").arg(setup_.sessionIdleMs / 60'000));
  }
}

void TWebGateway::StartOwnLink() {
  // An earlier link is cut off from the gateway, stopped and deleted later, since this runs again
  // from the retry timer.
  if (ownLink_) {
    ownLink_->disconnect(this);
    ownLink_->Stop();
    ownLink_.release()->deleteLater();
  }
  // Each start takes a fresh 24-bit random hex suffix, lowercase and unpadded: 0xA1B2C3 gives
  // "webAPI-gw-a1b2c3".
  const QString name =
      QStringLiteral("webAPI-gw-") + QString::number(QRandomGenerator::system()->bounded(1u << 24), 16);
  ownLink_ = std::make_unique<TSessionLink>(
      clock_, TSessionLinkSetup{setup_.receiverAddress, setup_.receiverPort, name, setup_.login, setup_.password,
                                setup_.loginTimeoutMs, setup_.linkTimings});
  connect(ownLink_.get(), &TSessionLink::message, this,
          [this](int cmdId, const QByteArray& data) { OnLinkMessage(nullptr, cmdId, data); });
  connect(ownLink_.get(), &TSessionLink::loginDecided, this, [this](TSessionLink::State state) {
    const bool plain = setup_.login.isEmpty();
    switch (state) {
      case TSessionLink::State::Accepted:
        // A plain registration is accepted only by a receiver that checks no web logins.
        receiverChecksLogins_ = !plain;
        ownLink_->Send(viewer_msg::kStatusRequest, EncodeStatusRequest(nextRequestId_++));
        emit log(plain ? QStringLiteral("Receiver link registered; the receiver checks no web logins "
                                        "(UseWebApiAuth is off): browser logins are refused")
                       : QStringLiteral("Receiver link registered"));
        return;
      case TSessionLink::State::Refused:
        // A refused own link is not retried; browser logins stay allowed because the receiver
        // checks them.
        receiverChecksLogins_ = true;
        emit log(plain ? QStringLiteral("Receiver link not registered: the receiver checks web logins; "
                                        "give --login and --password-file for /metrics and /healthz")
                       : QStringLiteral("Receiver link refused its login [%1]").arg(setup_.login));
        return;
      case TSessionLink::State::Unreachable:
        // Only an unreachable receiver is retried, after ownLinkRetryMs, with a new link and a new
        // name.
        ownLinkRetry_.start();
        return;
      case TSessionLink::State::LoggingIn:
        return;
    }
  });
  ownLink_->Start();
}

}  // namespace portiva
