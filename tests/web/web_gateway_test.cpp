// The gateway end to end: a real receiver (with a station simulator behind it and a simulated unit
// in front) on loopback, the gateway in this process, and a browser played by QNetworkAccessManager
// and QWebSocket: logins refused and accepted, what needs a session or a token, a unit's event
// reaching the live socket, the devices window, unit commands, the history search and the metrics.
#include "web/web_gateway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

#include "common/clock.h"
#include "common/file_utils.h"
#include "common/srv_sock.h"
#include "common/viewer_message_format.h"
#include "tests/support/device_list_fixture.h"
#include "tests/support/system_log.h"

namespace portiva {
namespace {

// The programs are run from the build's binary directory.
QString Bin(const char* name) { return QStringLiteral(PORTIVA_BIN_DIR "/") + QLatin1String(name); }

// Listens on a port the system picks on loopback, reads its number and closes on return; 0 when
// listening fails.
quint16 FreeTcpPort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// A program run for the test, stopped (SIGTERM, then kill) at its end.
struct Program {
  QProcess process;
  QByteArray output;
  Program(const char* name, const QStringList& args) {
    // Merged channels put stderr into the same buffer as stdout, so WaitFor sees lines from
    // either.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
    process.start(Bin(name), args);
  }
  // Asks the program to stop, then kills it if it has not ended within ten seconds.
  ~Program() {
    process.terminate();
    if (!process.waitForFinished(10000)) process.kill();
  }
  // Polls the accumulated output, which grows as readyRead fires while qWaitFor runs the event
  // loop, and returns the pattern's first capture; an empty string means the wait timed out.
  QString WaitFor(const QRegularExpression& pattern, int ms = 15000) {
    if (!QTest::qWaitFor([&] { return pattern.match(QString::fromLatin1(output)).hasMatch(); }, ms)) return {};
    return pattern.match(QString::fromLatin1(output)).captured(1);
  }
};

// A request with no answer in time is left at status 0 with an empty body.
struct Answer {
  int status = 0;
  QByteArray body;
  QList<QNetworkReply::RawHeaderPair> headers;
  // A body that is not a JSON object yields an empty object, so a missing value reads as empty
  // rather than failing.
  QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
  QByteArray Header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
      // Header names are compared ignoring case, and the first match wins.
      if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
  }
};

// A browser: one cookie jar, requests that wait for their answer.
class Browser {
 public:
  explicit Browser(quint16 port) : base_(QStringLiteral("http://127.0.0.1:%1").arg(port)) {}

  Answer Get(const QString& path) { return Send("GET", path, {}, {}); }
  Answer Post(const QString& path, const QByteArray& body, const QByteArray& token = {}) {
    return Send("POST", path, body, token);
  }
  // The token is read from every answer, so a failed login leaves an empty token.
  Answer Login(const QString& user, const QString& password) {
    const Answer a = Post(QStringLiteral("/api/login"),
                          QJsonDocument(QJsonObject{{QStringLiteral("user"), user},
                                                    {QStringLiteral("password"), password}})
                              .toJson());
    token = a.Json().value(QStringLiteral("token")).toString().toLatin1();
    return a;
  }
  // Builds a Cookie header from the jar, because the WebSocket is opened outside this manager and
  // would otherwise carry no session cookie.
  QByteArray CookieHeader() {
    QByteArray header;
    for (const QNetworkCookie& c : manager_.cookieJar()->cookiesForUrl(QUrl(base_))) {
      header += c.name() + '=' + c.value() + "; ";
    }
    return header;
  }
  QUrl Url(const QString& path) const { return QUrl(base_ + path); }

  QByteArray token;

 private:
  // Every request is marked as JSON, and the token header is added only when one is given;
  // qWaitFor runs the event loop until the reply finishes or 20 seconds pass.
  Answer Send(const QByteArray& verb, const QString& path, const QByteArray& body, const QByteArray& token) {
    QNetworkRequest request(Url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!token.isEmpty()) request.setRawHeader("X-Portiva-Token", token);
    // The reply is owned here and deleted on return.
    std::unique_ptr<QNetworkReply> reply(manager_.sendCustomRequest(request, verb, body));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000)) return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeaderPairs()};
  }

  QString base_;
  QNetworkAccessManager manager_;
};

// A live console socket, recording every message.
class Live {
 public:
  Live(Browser& browser, const QByteArray& token) {
    // Both handlers are connected before the socket opens, so not even the first message is
    // missed.
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      messages.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed = true; });
    QUrl url = browser.Url(QStringLiteral("/api/live"));
    // The live socket is reached at the HTTP path with the ws scheme; the token goes in the query
    // and the session in the cookie.
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(QStringLiteral("token=") + QString::fromLatin1(token));
    QNetworkRequest request(url);
    request.setRawHeader("Cookie", browser.CookieHeader());
    socket_.open(request);
  }
  // The first message of this type whose JSON text contains `text`, waited for.
  std::optional<QJsonObject> WaitFor(const QString& type, const QString& text = {}, int ms = 15000) {
    std::optional<QJsonObject> found;
    (void)QTest::qWaitFor(
        [&] {
          // The list is scanned from its start on each poll, so the earliest matching message is
          // returned.
          for (const QJsonObject& m : messages) {
            // The text is matched against indented JSON, so callers write a value as "received":
            // 1, with the space after the colon.
            if (m.value(QStringLiteral("type")).toString() == type &&
                QString::fromUtf8(QJsonDocument(m).toJson()).contains(text)) {
              found = m;
              return true;
            }
          }
          return false;
        },
        ms);
    return found;
  }
  void Send(const QString& text) { socket_.sendTextMessage(text); }

  std::vector<QJsonObject> messages;
  bool closed = false;

 private:
  QWebSocket socket_;
};

// The receiver's web API port without the receiver, for what the gateway's links ask of it: a real
// link server that takes the logins "gw" and "oper" and answers a registration as the receiver does
// (viewer_message_format.h): a table of two units to a client that takes it, then the link state.
class StandInReceiver {
 public:
  explicit StandInReceiver(const TClock& clock) : server_(clock) {
    // Port 0 lets the system choose; Port() reads the number it took.
    server_.SetPort(0);
    server_.SetWebApiActivated(true);
    server_.SetUseViewerAuth(true);
    // The verdict resolves at once: only the pairs gw/gwpass1 and oper/secret1 are accepted.
    server_.SetOnViewerAuth([](int, const QString&, const QString&, const QByteArray& login, const QByteArray& password) {
      return QtFuture::makeReadyFuture((login == "gw" && password == "gwpass1") ||
                                       (login == "oper" && password == "secret1"));
    });
    // Each registration is recorded; only a name that takes the device table gets the two-unit
    // table, which is counted, and every client then gets the station state "0".
    QObject::connect(&server_, &TSrvSock::clientRegister, [this](const QString& name, const QString&) {
      names.push_back(name);
      if (viewer_msg::TakesDeviceTable(name)) {
        server_.Send(name, viewer_msg::kDeviceTable, test::DeviceList({{.unit = 0x0003}, {.unit = 0x00AF}}));
        ++tables;
      }
      server_.Send(name, viewer_msg::kMsOnline, "0");
    });
    server_.Open();
  }
  quint16 Port() const { return server_.ListeningPort(); }

  std::vector<QString> names;  // the registrations, in order
  int tables = 0;

 private:
  TSrvSock server_;
};

class WebGatewayTest : public ::testing::Test {
 protected:
  // The station simulator starts first, because the receiver's settings need the port it reports.
  // The receiver's UDP port is set to 0 and read back from its system log; the web API port is
  // chosen here so the gateway knows it in advance.
  void StartReceiver() {
    station_ = std::make_unique<Program>("portiva-stationsim", QStringList{"--tcp", "0", "--protocol", "cid"});
    const QString stationPort = station_->WaitFor(QRegularExpression(QStringLiteral("listening on port (\\d+)")));
    ASSERT_FALSE(stationPort.isEmpty()) << station_->output.toStdString();
    webApiPort_ = FreeTcpPort();
    WriteStringToFile(dir_.filePath(QStringLiteral("appSettings.ini")),
                      QStringLiteral("[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=%1\n"
                                     "MsProtocol=AdemcoCid\n[ReceiverSettings]\nTcpUdpSrvPort=0\n"
                                     "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=%2\nUseWebApiAuth=1\n")
                          .arg(stationPort)
                          .arg(webApiPort_)
                          .toUtf8());
    // These two users are what the receiver checks web logins against.
    WriteStringToFile(dir_.filePath(QStringLiteral("viewerUsers.ini")), "oper=secret1\ngw=gwpass1\n");
    receiver_ = std::make_unique<Program>("portiva", QStringList{"--headless", "--data-dir", dir_.path()});
    const QString activated = QStringLiteral("WebAPI Listen Port %1 activated.").arg(webApiPort_);
    static const QRegularExpression kUdpPort(QStringLiteral("Server Listen UDP Port (\\d+)"));
    // Waits for both the UDP port line and the web API activation; only then can the gateway and a
    // unit reach the receiver.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QString log = SystemLog();
          udpPort_ = kUdpPort.match(log).captured(1);
          return !udpPort_.isEmpty() && log.contains(activated);
        },
        20000))
        << SystemLog().toStdString();
  }

  // Without a login the gateway registers plainly, which a port that checks logins never takes.
  void StartGateway(quint16 receiverPort, const QString& login = {}, const QString& password = {}) {
    TWebGatewaySetup setup;
    setup.receiverAddress = QStringLiteral("127.0.0.1");
    setup.receiverPort = receiverPort;
    setup.login = login;
    setup.password = password;
    setup.loginTimeoutMs = 5000;
    gateway_ = std::make_unique<TWebGateway>(clock_, setup);
    QObject::connect(gateway_.get(), &TWebGateway::log, [this](const QString& line) { gatewayLog_ << line; });
    // Port 0 lets the gateway pick one; 0 back means it failed to listen.
    port_ = gateway_->Listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port_, 0);
  }

  QString SystemLog() const { return ReadSystemLog(dir_.path()); }

  // Members are destroyed in reverse order: the gateway first, then the receiver and the station
  // simulator, and the temporary directory last, after the receiver using it has stopped.
  QTemporaryDir dir_;
  TSystemClock clock_;
  std::unique_ptr<Program> station_;
  std::unique_ptr<Program> receiver_;
  quint16 webApiPort_ = 0;
  QString udpPort_;
  std::unique_ptr<TWebGateway> gateway_;
  quint16 port_ = 0;
  QStringList gatewayLog_;
};

TEST_F(WebGatewayTest, AConsoleSessionAgainstARealReceiver) {
  StartReceiver();
  StartGateway(webApiPort_, QStringLiteral("gw"), QStringLiteral("gwpass1"));
  Browser browser(port_);
  // Healthz answers 200 once the gateway reaches the receiver; with no receiver it is 503.
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser.Get(QStringLiteral("/healthz")).status == 200; }, 15000))
      << gatewayLog_.join('\n').toStdString();

  // Wrong password, unknown user: refused by the receiver; nothing needs a session yet.
  EXPECT_EQ(browser.Login(QStringLiteral("oper"), QStringLiteral("wrong")).status, 401);
  EXPECT_EQ(browser.Login(QStringLiteral("nobody"), QStringLiteral("secret1")).status, 401);
  EXPECT_EQ(browser.Get(QStringLiteral("/api/session")).status, 401);
  EXPECT_EQ(browser.Get(QStringLiteral("/api/devices")).status, 401);
  // A password typed at a refused login appears in no gateway log line.
  EXPECT_FALSE(gatewayLog_.join('\n').contains(QStringLiteral("wrong")));  // no password in any line

  // The user name given in capitals is accepted and echoed back as given.
  const Answer login = browser.Login(QStringLiteral("OPER"), QStringLiteral("secret1"));
  ASSERT_EQ(login.status, 200) << login.body.constData() << gatewayLog_.join('\n').toStdString();
  EXPECT_EQ(login.Json().value(QStringLiteral("user")).toString(), QStringLiteral("OPER"));
  const QByteArray cookie = login.Header("Set-Cookie");
  EXPECT_TRUE(cookie.startsWith("portiva_session=")) << cookie.constData();
  // The session cookie is HttpOnly and SameSite=Strict; over plain HTTP it is not marked Secure.
  EXPECT_TRUE(cookie.contains("HttpOnly") && cookie.contains("SameSite=Strict")) << cookie.constData();
  EXPECT_FALSE(cookie.contains("Secure")) << cookie.constData();  // plain HTTP
  const Answer session = browser.Get(QStringLiteral("/api/session"));
  EXPECT_EQ(session.status, 200);
  EXPECT_EQ(session.Json().value(QStringLiteral("token")).toString().toLatin1(), browser.token);
  // A request that changes state needs the session's token in X-Portiva-Token; a missing or wrong
  // token gets 403 even with the cookie.
  EXPECT_EQ(browser.Post(QStringLiteral("/api/logout"), {}).status, 403);  // no token
  EXPECT_EQ(browser.Post(QStringLiteral("/api/logout"), {}, "not-the-token").status, 403);
  EXPECT_TRUE(SystemLog().contains(QStringLiteral("WebApi IP:[127.0.0.1] Login:[OPER] Authenticated.")));

  Live live(browser, browser.token);
  const auto hello = live.WaitFor(QStringLiteral("hello"));
  ASSERT_TRUE(hello) << gatewayLog_.join('\n').toStdString();
  // The hello message comes before anything else on the socket.
  EXPECT_EQ(live.messages.front().value(QStringLiteral("type")).toString(), QStringLiteral("hello"));
  EXPECT_EQ(hello->value(QStringLiteral("user")).toString(), QStringLiteral("OPER"));
  Browser stranger(port_);
  // A second jar has no session cookie, so the right token alone gets the socket closed without a
  // message.
  Live refused(stranger, browser.token);  // the token without the session's cookie
  EXPECT_TRUE(QTest::qWaitFor([&] { return refused.closed; }, 5000));
  EXPECT_TRUE(refused.messages.empty());

  // A unit's event reaches the live console.
  Program unit("portiva-unitsim", {"--udp", "--port", udpPort_, "--unit", "0x00AF", "--account", "1234", "--event",
                                   "1,130,01,003"});
  const auto event = live.WaitFor(QStringLiteral("log"), QStringLiteral("[CID=E130-01-003]"));
  ASSERT_TRUE(event) << SystemLog().toStdString();
  EXPECT_EQ(event->value(QStringLiteral("kind")).toInt(), 0);
  ASSERT_TRUE(live.WaitFor(QStringLiteral("counters"), QStringLiteral("\"received\": 1")));

  // The devices window shows the unit once the receiver sent its table.
  ASSERT_TRUE(live.WaitFor(QStringLiteral("devices"), QStringLiteral("\"total\": 1"), 25000));
  const Answer devices = browser.Get(QStringLiteral("/api/devices?sort=1&filter=1234"));
  ASSERT_EQ(devices.status, 200);
  const QJsonArray rows = devices.Json().value(QStringLiteral("rows")).toArray();
  ASSERT_EQ(rows.size(), 1) << devices.body.constData();
  EXPECT_EQ(rows[0].toObject().value(QStringLiteral("id")).toString(), QStringLiteral("00AF"));
  // A limit above the window's maximum is refused with 400.
  EXPECT_EQ(browser.Get(QStringLiteral("/api/devices?limit=5000")).status, 400);

  // Commands are planned as the viewer plans them; the receiver's answer comes in the command log.
  const auto command = [&](const char* body) {
    return browser.Post(QStringLiteral("/api/units/00AF/command"), body, browser.token);
  };
  const Answer sent = command(R"({"command":"Get Device Info"})");
  EXPECT_EQ(sent.Json().value(QStringLiteral("result")).toString(), QStringLiteral("sent")) << sent.body.constData();
  EXPECT_TRUE(live.WaitFor(QStringLiteral("log"), QStringLiteral("VIEWER Send Cmd <Get Device Info>")))
      << SystemLog().toStdString();
  const Answer lock = command(R"({"command":"Lock Config"})");
  EXPECT_EQ(lock.Json().value(QStringLiteral("result")).toString(), QStringLiteral("refused"));
  EXPECT_TRUE(lock.Json().value(QStringLiteral("text")).toString().contains(QStringLiteral("unknown Config Status")));
  const Answer confirm = command(R"({"command":"Remove Unit"})");
  EXPECT_EQ(confirm.Json().value(QStringLiteral("text")).toString(), QStringLiteral("Unit [00AF] - Really Delete?"));
  EXPECT_EQ(command(R"({"command":"Get Ping"})").status, 200);
  // The same command without the token is refused before it is planned.
  EXPECT_EQ(browser.Post(QStringLiteral("/api/units/00AF/command"), R"({"command":"Get Ping"})").status, 403);
  EXPECT_EQ(command(R"({"command":"Format Disk"})").status, 400);
  EXPECT_EQ(browser.Post(QStringLiteral("/api/units/0BAD/command"), R"({"command":"Get Ping"})", browser.token).status,
            400);

  // The history search finds the event in the receiver's journal, newest first.
  Answer history;
  // The journal may be written after the event shows, so the search is retried until it returns a
  // row.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        history = browser.Get(QStringLiteral("/api/history?unit=00AF&code=E130&state=all&limit=10"));
        return history.status == 200 &&
               !history.Json().value(QStringLiteral("rows")).toArray().isEmpty();
      },
      15000))
      << history.status << history.body.constData();
  const QJsonObject row = history.Json().value(QStringLiteral("rows")).toArray().at(0).toObject();
  EXPECT_EQ(row.value(QStringLiteral("unit")).toString(), QStringLiteral("00AF"));
  EXPECT_EQ(row.value(QStringLiteral("account")).toString(), QStringLiteral("1234"));
  EXPECT_EQ(row.value(QStringLiteral("text")).toString(), QStringLiteral("CID=E130-01-003"));
  // One matching event fits under the limit of 10, so no further page is offered.
  EXPECT_FALSE(history.Json().value(QStringLiteral("more")).toBool());
  EXPECT_TRUE(browser.Get(QStringLiteral("/api/history?unit=0001")).Json().value(QStringLiteral("rows")).toArray().isEmpty());
  EXPECT_EQ(browser.Get(QStringLiteral("/api/history?limit=1001")).status, 400);
  // A limit over 1000 and a time that does not parse are refused.
  EXPECT_EQ(browser.Get(QStringLiteral("/api/history?from=yesterday")).status, 400);

  // The receiver's status reaches /metrics.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return browser.Get(QStringLiteral("/metrics")).body.contains("portiva_frames_received_total"); }, 15000));
  const QByteArray metrics = browser.Get(QStringLiteral("/metrics")).body;
  // Two web API clients: the gateway's own link and this session's link.
  EXPECT_TRUE(metrics.contains("\nportiva_web_api_clients_connected 2\n")) << metrics.constData();
  EXPECT_TRUE(metrics.contains("\nportiva_units_in_use 1\n")) << metrics.constData();

  // Anything but a ping closes the socket.
  live.Send(QStringLiteral("{\"type\":\"ping\"}"));
  live.Send(QStringLiteral("{\"type\":\"shell\"}"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return live.closed; }, 5000));

  // Logout answers 204; the session then ends, and its link leaves the receiver, which logs the
  // disconnection.
  EXPECT_EQ(browser.Post(QStringLiteral("/api/logout"), {}, browser.token).status, 204);
  EXPECT_EQ(browser.Get(QStringLiteral("/api/session")).status, 401);
  EXPECT_TRUE(QTest::qWaitFor([&] { return SystemLog().contains(QStringLiteral("WebAPI Disconnected")); }, 5000));
}

TEST_F(WebGatewayTest, WithoutAReceiverLoginsAnswer503AndHealthz503) {
  // Nothing listens on this port, so the gateway never reaches a receiver.
  StartGateway(FreeTcpPort());
  Browser browser(port_);
  EXPECT_EQ(browser.Get(QStringLiteral("/healthz")).status, 503);
  EXPECT_EQ(browser.Login(QStringLiteral("oper"), QStringLiteral("secret1")).status, 503);
  // Truncated JSON, a JSON array and a 20,000-byte body are refused with 400 before any receiver
  // is needed.
  EXPECT_EQ(browser.Post(QStringLiteral("/api/login"), "{\"user\":").status, 400);
  EXPECT_EQ(browser.Post(QStringLiteral("/api/login"), "[1,2]").status, 400);
  EXPECT_EQ(browser.Post(QStringLiteral("/api/login"), QByteArray(20'000, 'x')).status, 400);
  EXPECT_EQ(browser.Get(QStringLiteral("/api/login")).status, 405);
  EXPECT_EQ(browser.Get(QStringLiteral("/nowhere")).status, 404);
  // A path leaving the page directory gets 404 and no file.
  EXPECT_EQ(browser.Get(QStringLiteral("/page/../web_gateway.cpp")).status, 404);
  const Answer page = browser.Get(QStringLiteral("/"));
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.Header("Content-Type").startsWith("text/html"));
  EXPECT_FALSE(page.Header("Content-Security-Policy").isEmpty());
  // Metrics answer with neither a receiver nor a session.
  EXPECT_EQ(browser.Get(QStringLiteral("/metrics")).status, 200);
}

TEST_F(WebGatewayTest, TheTableComesOnceThroughTheOwnLinkAndSessionLinksGetTheirVerdictWithoutIt) {
  StandInReceiver receiver(clock_);
  StartGateway(receiver.Port(), QStringLiteral("gw"), QStringLiteral("gwpass1"));
  Browser first(port_);
  Browser second(port_);
  Browser wrong(port_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.Get(QStringLiteral("/healthz")).status == 200; }, 15000));
  ASSERT_EQ(first.Login(QStringLiteral("oper"), QStringLiteral("secret1")).status, 200);
  ASSERT_EQ(second.Login(QStringLiteral("oper"), QStringLiteral("secret1")).status, 200);
  EXPECT_EQ(wrong.Login(QStringLiteral("oper"), QStringLiteral("wrong")).status, 401);

  // A refused login leaves no registration: the gateway's own link registers first, then one link
  // per accepted session.
  ASSERT_EQ(receiver.names.size(), 3u);
  EXPECT_TRUE(receiver.names[0].startsWith(QStringLiteral("webAPI-gw-"))) << receiver.names[0].toStdString();
  for (const QString& session : {receiver.names[1], receiver.names[2]}) {
    // Each session link has its own 20-character name.
    EXPECT_TRUE(session.startsWith(QStringLiteral("webAPI-~")) && session.size() == 20) << session.toStdString();
  }
  EXPECT_NE(receiver.names[1], receiver.names[2]);
  // Only the gateway's own link took the table, yet a session sees both units from it.
  EXPECT_EQ(receiver.tables, 1);
  EXPECT_EQ(second.Get(QStringLiteral("/api/devices")).Json().value(QStringLiteral("total")).toInt(), 2);
}

TEST_F(WebGatewayTest, WithoutAnOwnLinkASessionsLinkBringsTheTable) {
  StandInReceiver receiver(clock_);
  StartGateway(receiver.Port());  // a plain registration, which a port that checks logins never takes
  Browser browser(port_);
  ASSERT_EQ(browser.Login(QStringLiteral("oper"), QStringLiteral("secret1")).status, 200);
  // With no own link, the session's link is the only registration, and its name takes the table.
  ASSERT_EQ(receiver.names.size(), 1u);
  EXPECT_TRUE(receiver.names[0].startsWith(QStringLiteral("webAPI-")) && viewer_msg::TakesDeviceTable(receiver.names[0]))
      << receiver.names[0].toStdString();
  EXPECT_EQ(receiver.tables, 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return browser.Get(QStringLiteral("/api/devices")).Json().value(QStringLiteral("total")).toInt() == 2; },
      15000));
}

TEST_F(WebGatewayTest, FailedLoginsFromOneAddressAreThrottled) {
  StartGateway(FreeTcpPort());
  Browser browser(port_);
  // The user cannot exist (more than 10 bytes): refused without asking the receiver, but counted.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(browser.Login(QStringLiteral("averylonguser"), QStringLiteral("x")).status, 401);
  // The sixth login, with correct details, is stopped at 429 before any check, so the missing
  // receiver's 503 never shows.
  EXPECT_EQ(browser.Login(QStringLiteral("oper"), QStringLiteral("secret1")).status, 429);
}

}  // namespace
}  // namespace portiva
