// The viewer service end to end over loopback: real link clients against both servers, the real log
// and panel transport. What a viewer gets on connecting, log batching (and the web clients' quicker
// flush), history and status answers from a real journal, a unit command reaching a UDP unit,
// device-table requests and the 10 s pass, logins and their limits on either port, and starting the
// servers.
#include "receiver/viewer_service/viewer_service.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include "common/cl_sock.h"
#include "common/file_utils.h"
#include "common/link_query_format.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/station/event_journal.h"
#include "receiver/viewer_service/viewer_users.h"
#include "tests/common/link_peer.h"
#include "tests/receiver/viewer_service/viewer_fixture.h"

namespace portiva {
namespace {

constexpr int kUnit = 0x00AB;

// A link client as the viewer program or a web API client uses it, recording what it receives.
class Client {
 public:
  // An empty login turns off the link's viewer authentication; otherwise the socket is given the
  // login and password.
  Client(const TClock& clock, quint16 port, const QString& name, const QString& login = {}, const QString& password = {})
      : sock_(clock) {
    // Each received message is kept with its command ID in arrival order, so tests can check both
    // order and counts.
    QObject::connect(&sock_, &TClSock::recMsg, [this](const QString&, int proto, const QByteArray& data) {
      got.push_back({proto, data});
    });
    sock_.SetAddress(QStringLiteral("127.0.0.1"));
    sock_.SetPort(port);
    sock_.SetClient(name);
    sock_.SetUseViewerAuth(!login.isEmpty());
    sock_.SetLogin(login);
    sock_.SetPassword(password);
  }
  void Open() { sock_.Open(); }
  void Send(quint8 cmdId, const QByteArray& data) { sock_.Send(QStringLiteral("Srv"), cmdId, data); }
  std::vector<int> Cmds() const {
    std::vector<int> cmds;
    for (const auto& m : got) cmds.push_back(m.first);
    return cmds;
  }
  int Count(int cmdId) const { return int(std::count_if(got.begin(), got.end(), [&](const auto& m) { return m.first == cmdId; })); }
  // Runs the event loop for up to 5 s until at least count messages of that ID have arrived. The
  // sockets only make progress while the loop runs.
  bool WaitCount(int cmdId, int count) { return QTest::qWaitFor([&] { return Count(cmdId) >= count; }, 5000); }

  std::vector<std::pair<int, QByteArray>> got;

 private:
  TClSock sock_;
};

// Same layout as a viewer command: four-byte little-endian unit ID, name, NUL, then the parameter.
QByteArray UnitCmd(int unit, const QByteArray& name, const QByteArray& parameter) {
  QByteArray data(4, '\0');
  qToLittleEndian<quint32>(quint32(unit), data.data());
  return data + name + QByteArray(1, '\0') + parameter;
}

// Reads the 16-bit little-endian record count at byte 5 of a device table.
int TableCount(const QByteArray& table) { return qFromLittleEndian<quint16>(table.constData() + 5); }

class ViewerServiceTest : public test::ViewerFixture {
 protected:
  void SetUp() override {
    settings_.ViewerListenPort = 0;  // any free port
    settings_.WebViewerPort = 0;
    // The service is built in SetUp, after the ports are set. host_ is passed twice, once as the
    // unit-command sink and once as the receiver state.
    service_ = std::make_unique<TViewerService>(dataDir_, settings_, units_, all_, log_, sounds_, clock_, host_, host_);
  }
  // ApplySettings starts both servers from settings_, so tests change settings_ before calling
  // Start.
  void Start() {
    service_->ApplySettings();
    service_->SetStartupFinished();
  }
  void AddUnits(std::initializer_list<int> ids) {
    for (int id : ids) {
      units_[id].inUse = 1;
      all_.Add(id);
    }
  }
  // Because port 0 was asked for, the real port comes from the listening server.
  quint16 ViewerPort() { return service_->viewerServer().ListeningPort(); }
  quint16 WebPort() { return service_->webServer().ListeningPort(); }
  bool WaitLine(const QString& line) { return QTest::qWaitFor([&] { return lines_.contains(line); }, 5000); }

  std::unique_ptr<TViewerService> service_;
};

TEST_F(ViewerServiceTest, AViewerConnectingGetsTheTableThenLinkStateAndCounters) {
  AddUnits({0x0001, 0x0002, kUnit});
  host_.receivedEvents = 5;
  host_.sentCommands = 7;
  host_.pendingEvents = 2;
  host_.blinking = true;
  Start();
  Client viewer(clock_, ViewerPort(), QStringLiteral("Viewer1"));
  viewer.Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.got.size() >= 5; }, 5000));
  // On connecting, a viewer first gets the device table (110). Then come 61 to 64: link state 1
  // because blinking is set, then received 5, sent 7 and pending 2.
  EXPECT_EQ(viewer.Cmds(), (std::vector<int>{110, 61, 62, 63, 64}));
  EXPECT_EQ(TableCount(viewer.got[0].second), 3);
  EXPECT_EQ(viewer.got[1].second, QByteArray("1"));
  EXPECT_EQ(viewer.got[2].second, QByteArray("5"));
  EXPECT_EQ(viewer.got[3].second, QByteArray("7"));
  EXPECT_EQ(viewer.got[4].second, QByteArray("2"));
  EXPECT_TRUE(lines_.contains(QStringLiteral("0 Viewer [127.0.0.1] Connected.")));
}

TEST_F(ViewerServiceTest, LogLinesGoOutOncePerFlushAndOnlyWhileSomeoneListens) {
  Start();
  // This line is logged before any client listens, so it must never reach the viewer later.
  log_.LogDisplay(QStringLiteral("nobody listens yet"));
  Client viewer(clock_, ViewerPort(), QStringLiteral("Viewer1"));
  viewer.Open();
  ASSERT_TRUE(viewer.WaitCount(64, 1));
  service_->tmr_ev2sTimer();  // the "Connected." line
  ASSERT_TRUE(viewer.WaitCount(10, 1));

  // Two display lines and an error line go out in one kind 10 batch at the next tick. The error
  // line also goes out alone as a kind 12 message.
  log_.LogDisplay(QStringLiteral("first"));
  log_.LogDisplay(QStringLiteral("second"));
  log_.LogError(QStringLiteral("broken"));
  service_->tmr_ev2sTimer();
  ASSERT_TRUE(viewer.WaitCount(10, 2));
  ASSERT_TRUE(viewer.WaitCount(12, 1));
  QByteArray batch;
  QByteArray errors;
  QByteArray everything;
  for (const auto& [cmd, data] : viewer.got) {
    if (cmd == 10) batch = data;
    if (cmd == 12) errors = data;
    everything += data;
  }
  // An error line is also a system-log line (kind 0), so it comes in both streams.
  const QList<QByteArray> batchLines = batch.split('\n');
  // Lines are joined by CR LF, so splitting on LF leaves a CR on all but the last.
  ASSERT_EQ(batchLines.size(), 3);
  EXPECT_TRUE(batchLines[0].endsWith("] first\r"));
  EXPECT_TRUE(batchLines[1].endsWith("] second\r"));
  EXPECT_TRUE(batchLines[2].endsWith("] broken"));
  EXPECT_TRUE(errors.endsWith("] broken"));
  EXPECT_FALSE(everything.contains("nobody listens yet"));
  // After a pause the count is still 2, the Connected batch plus this one, because without a tick
  // no batch goes out.
  QTest::qWait(50);
  EXPECT_EQ(viewer.Count(10), 2);
}

TEST_F(ViewerServiceTest, WebClientsGetLogLinesWithoutWaitingForTheViewersSecond) {
  Start();
  Client viewer(clock_, ViewerPort(), QStringLiteral("Viewer1"));
  viewer.Open();
  Client web(clock_, WebPort(), QStringLiteral("webAPI-portal"));
  web.Open();
  ASSERT_TRUE(viewer.WaitCount(64, 1));
  ASSERT_TRUE(web.WaitCount(64, 1));
  log_.LogDisplay(QStringLiteral("first"));
  log_.LogDisplay(QStringLiteral("second"));
  // No tmr_ev2s tick: the web clients' buffer goes out by itself, both lines in one message.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return std::any_of(web.got.begin(), web.got.end(), [](const auto& m) { return m.second.contains("] second"); });
  }, 5000));
  const auto batch = std::find_if(web.got.begin(), web.got.end(), [](const auto& m) { return m.second.contains("] first"); });
  ASSERT_NE(batch, web.got.end());
  EXPECT_EQ(batch->first, 10);
  // Both lines arrive together as one kind 10 message, joined by CR LF.
  EXPECT_TRUE(batch->second.contains("] first\r\n[") && batch->second.endsWith("] second")) << batch->second.constData();
  EXPECT_EQ(viewer.Count(10), 0);  // the viewers keep their once-a-second batches
  service_->tmr_ev2sTimer();
  ASSERT_TRUE(viewer.WaitCount(10, 1));
  // The viewers' batch at the tick holds the same lines.
  EXPECT_TRUE(viewer.got.back().second.contains("] second"));
}

TEST_F(ViewerServiceTest, HistoryAndStatusRequestsAreAnsweredToTheAskerFromTheJournal) {
  // A real journal in the temporary folder; host_.journal hands it to the service.
  TEventJournal journal(dir_.filePath(QStringLiteral("Events.db")), clock_);
  ASSERT_TRUE(journal.Open());
  const auto cid = [](int unit, const QString& account, const QString& event) {
    auto data = std::make_unique<TMsCidEvent>(
        7, account, 3, TCidEventRecord{QDateTime(QDate(2026, 3, 5), QTime(14, 0)), account, event, "01", "003"});
    data->Unit = unit;
    return data;
  };
  // The clock stamps the first event 14:07:09, and the next two 60 s later at 14:08:09.
  const std::optional<qint64> first = journal.Append(*cid(1, "1111", "E130"));
  clock_.advanceMs(60'000);
  const std::optional<qint64> second = journal.Append(*cid(2, "2222", "E602"));
  const std::optional<qint64> third = journal.Append(*cid(1, "1111", "R130"));
  ASSERT_TRUE(first && second && third);
  ASSERT_TRUE(journal.Commit());
  // The first event is delivered with ACK, the second refused with NAK, and the third left
  // pending.
  journal.MarkAnswered(*first, TJournalState::Delivered, QStringLiteral("ACK"));
  journal.MarkAnswered(*second, TJournalState::Refused, QStringLiteral("NAK"));
  ASSERT_TRUE(journal.Commit());
  // The time is now 14:08:39, 30 s after the third event arrived.
  clock_.advanceMs(30'000);
  host_.journal = &journal;
  host_.receivedFrames = 9;
  host_.receivedEvents = 3;
  host_.unitsInUse = 2;
  Start();
  Client asker(clock_, WebPort(), QStringLiteral("webAPI-asker"));
  Client other(clock_, WebPort(), QStringLiteral("webAPI-other"));
  asker.Open();
  other.Open();
  ASSERT_TRUE(asker.WaitCount(64, 1));
  ASSERT_TRUE(other.WaitCount(64, 1));

  struct Case {
    const char* query;
    std::vector<qint64> ids;  // newest first
    bool more;
  };
  // Case 2 matches unit 1's two events but returns only the newest, with more set to true. Case 6
  // keeps the two events received at 14:08:09, after 14:08:00.
  const Case cases[] = {
      {R"({"id":1})", {*third, *second, *first}, false},
      {R"({"id":2,"unit":"0001","limit":1})", {*third}, true},
      {R"({"id":3,"state":"refused"})", {*second}, false},
      {R"({"id":4,"state":"pending"})", {*third}, false},
      {R"({"id":5,"account":"2222","code":"602"})", {*second}, false},
      {R"({"id":6,"from":"2026-03-05T14:08:00"})", {*third, *second}, false},
  };
  for (const Case& c : cases) {
    const int before = asker.Count(112);
    asker.Send(111, "{\"limit\":0}");  // no query: ignored without an answer
    asker.Send(111, c.query);
    // Only one answer arrives per case, so the query with no id got none.
    ASSERT_TRUE(asker.WaitCount(112, before + 1)) << c.query;
    const std::optional<THistoryAnswer> answer = DecodeHistoryAnswer(asker.got.back().second);
    ASSERT_TRUE(answer) << c.query;
    std::vector<qint64> ids;
    for (const THistoryRow& row : answer->rows) ids.push_back(row.id);
    EXPECT_EQ(ids, c.ids) << c.query;
    EXPECT_EQ(answer->more, c.more) << c.query;
    // The answer carries the query's id back.
    EXPECT_EQ(answer->id, DecodeHistoryQuery(c.query)->id);
  }
  const std::optional<THistoryAnswer> all = [&] {
    asker.Send(111, R"({"id":9})");
    EXPECT_TRUE(asker.WaitCount(112, int(std::size(cases)) + 1));
    return DecodeHistoryAnswer(asker.got.back().second);
  }();
  ASSERT_TRUE(all && all->rows.size() == 3u);
  // Rows come newest first, so row 2 is the first event appended.
  const THistoryRow& delivered = all->rows[2];
  EXPECT_EQ(delivered.unit, 1);
  EXPECT_EQ(delivered.account, QStringLiteral("1111"));
  EXPECT_EQ(delivered.code, QStringLiteral("E130"));
  // The text joins the code and the two record fields: CID=E130-01-003.
  EXPECT_EQ(delivered.text, QStringLiteral("CID=E130-01-003"));
  EXPECT_EQ(delivered.state, QStringLiteral("delivered"));
  EXPECT_EQ(delivered.answer, QStringLiteral("ACK"));
  // Received is the clock time at Append, not the 14:00 inside the CID record.
  EXPECT_EQ(delivered.received, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
  EXPECT_TRUE(delivered.delivered.isValid());
  EXPECT_EQ(all->rows[1].state, QStringLiteral("refused"));
  // A refused event has no delivery time.
  EXPECT_FALSE(all->rows[1].delivered.isValid());

  // Status request 77; its answer comes back as command 114 with the same id.
  asker.Send(113, EncodeStatusRequest(77));
  ASSERT_TRUE(asker.WaitCount(114, 1));
  const std::optional<TReceiverStatusReport> status = DecodeStatusReport(asker.got.back().second);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->id, 77);
  EXPECT_EQ(status->framesReceived, 9);
  EXPECT_EQ(status->eventsReceived, 3);
  EXPECT_EQ(status->pending, 0);  // the host's counter, not the journal's
  EXPECT_EQ(status->oldestPendingSeconds, 30);  // the third event, received 30 s ago
  // The asker and the other web client are counted, and no viewer is connected.
  EXPECT_EQ(status->webClients, 2);
  EXPECT_EQ(status->viewers, 0);
  EXPECT_EQ(status->unitsInUse, 2);
  EXPECT_GT(status->journalBytes, 0);
  QTest::qWait(50);
  EXPECT_EQ(other.Count(112) + other.Count(114), 0);  // answers go to the asker alone
}

TEST_F(ViewerServiceTest, AUnitCommandReachesAUdpUnitAsItsFrame) {
  TPanelTransport transport(units_, settings_, clock_, log_);
  // The panel transport listens on any free port, and host_.forward routes each frame the service
  // sends into it.
  transport.DoActivateTCPUDPSrvPort(0);
  host_.forward = [&](int unit, const QByteArray& frame) { transport.SendToUnit(unit, frame); };
  QUdpSocket panel;
  ASSERT_TRUE(panel.bind(QHostAddress::LocalHost, 0));
  AddUnits({kUnit});
  TUnitStruct& u = units_[kUnit];
  u.channel = kChannelUdp;
  u.address = QStringLiteral("127.0.0.1");
  u.port = panel.localPort();
  // 100 s since the last test is under the 180 s limit, so the command goes out instead of into
  // the buffer.
  u.lastTestTime = clock_.now().addSecs(-100);
  u.frameId = 7;
  Start();

  Client viewer(clock_, ViewerPort(), QStringLiteral("Viewer1"));
  viewer.Open();
  viewer.Send(31, UnitCmd(kUnit, "Get Ping", QByteArray::fromHex("2400000000000B0A")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.hasPendingDatagrams(); }, 5000));
  // Frame ID 8 replaces the viewer's zeros and the check byte is appended, just as in the command
  // tests.
  EXPECT_EQ(panel.receiveDatagram().data(), AddFrameCrc(QByteArray::fromHex("2400000800000B0A")));
  EXPECT_EQ(host_.sentCommands, 1);
  transport.Close();
}

TEST_F(ViewerServiceTest, ATableRequestFromOneClientGoesToEveryClientOfBothServers) {
  AddUnits({kUnit});
  Start();
  Client viewer(clock_, ViewerPort(), QStringLiteral("Viewer1"));
  viewer.Open();
  ASSERT_TRUE(viewer.WaitCount(64, 1));
  Client web(clock_, WebPort(), QStringLiteral("webAPI-portal"));
  web.Open();
  ASSERT_TRUE(web.WaitCount(110, 1));
  ASSERT_TRUE(viewer.WaitCount(61, 2));  // the web client's registration re-sends the link state to viewers
  ASSERT_TRUE(web.WaitCount(64, 1));     // and web clients get the link state and counters too
  EXPECT_EQ(web.Cmds(), (std::vector<int>{110, 61, 62, 63, 64}));
  EXPECT_TRUE(lines_.contains(QStringLiteral("0 WebAPI [127.0.0.1] Connected.")));

  // A table request, command 109, with no data.
  web.Send(109, {});
  ASSERT_TRUE(web.WaitCount(110, 2));
  // This is the viewer's third table: one from its own connection, one from the web client's
  // registration, and one from this request.
  ASSERT_TRUE(viewer.WaitCount(110, 3));
}

TEST_F(ViewerServiceTest, ASessionLinkGetsItsVerdictButNeverTheTableAndCostsTheOthersNone) {
  AddUnits({0x0001, kUnit});
  host_.receivedEvents = 5;
  host_.blinking = true;
  Start();
  Client viewer(clock_, ViewerPort(), QStringLiteral("Viewer1"));
  viewer.Open();
  Client gateway(clock_, WebPort(), QStringLiteral("webAPI-gw"));
  gateway.Open();
  ASSERT_TRUE(viewer.WaitCount(64, 2));  // its own registration's counters, then the gateway's
  ASSERT_TRUE(gateway.WaitCount(64, 1));

  // A name starting with webAPI-~ marks a session link.
  Client session(clock_, WebPort(), QStringLiteral("webAPI-~abcdef012345"));
  session.Open();
  ASSERT_TRUE(session.WaitCount(64, 1));
  const std::vector<int> first = session.Cmds();
  // The session starts with link state and counters, with no table before them.
  EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 4), (std::vector<int>{61, 62, 63, 64}));
  EXPECT_EQ(session.got[0].second, QByteArray("1"));
  EXPECT_EQ(session.got[1].second, QByteArray("5"));

  // A table request and the 10 s pass reach every other client once more, the session never; had the
  // session's registration sent a table, it would have come before these.
  viewer.Send(109, {});
  ASSERT_TRUE(viewer.WaitCount(110, 3));
  ASSERT_TRUE(gateway.WaitCount(110, 2));
  host_.SetDevicesChanged();
  // The flag set by hand makes the 10 s pass send the table again to the viewer and the gateway.
  service_->Timer_ev10sTimer();
  ASSERT_TRUE(viewer.WaitCount(110, 4));
  ASSERT_TRUE(gateway.WaitCount(110, 3));
  // Messages on one connection arrive in order, so once the session has this line, any table sent
  // to it would already be there.
  log_.LogDisplay(QStringLiteral("after the tables"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return std::any_of(session.got.begin(), session.got.end(), [](const auto& m) { return m.second.contains("after the tables"); });
  }, 5000));
  EXPECT_EQ(session.Count(110), 0);
  EXPECT_EQ(viewer.Count(110), 4);
  EXPECT_EQ(gateway.Count(110), 3);
  EXPECT_EQ(viewer.Count(61), 2);  // the session's registration sent no link state to the others
}

TEST_F(ViewerServiceTest, TheTenSecondPassSendsTheTableOnlyAfterAChange) {
  AddUnits({0x0001, kUnit});
  // Removing a unit through the host also takes it out of all_, so the next table counts 1 record.
  host_.remove = [&](int unit) { all_.Remove(unit); };
  Start();
  Client viewer(clock_, ViewerPort(), QStringLiteral("Viewer1"));
  viewer.Open();
  ASSERT_TRUE(viewer.WaitCount(64, 1));
  // A pass with no change sends nothing.
  service_->Timer_ev10sTimer();
  QSignalSpy repaint(service_.get(), &TViewerService::gridRepaintRequested);
  viewer.Send(31, UnitCmd(kUnit, "Remove Unit", {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host_.removed.empty(); }, 5000));
  // The removal asks for one grid repaint but sends no table at once.
  EXPECT_EQ(repaint.count(), 1);
  EXPECT_EQ(viewer.Count(110), 1);
  service_->Timer_ev10sTimer();
  // The next pass sends the table, which shows the removal set the changed flag.
  ASSERT_TRUE(viewer.WaitCount(110, 2));
  EXPECT_EQ(TableCount(viewer.got.back().second), 1);
  service_->Timer_ev10sTimer();  // the flag was taken
  QTest::qWait(50);
  EXPECT_EQ(viewer.Count(110), 2);
}

TEST_F(ViewerServiceTest, LoginsAreCheckedAgainstTheUsersFile) {
  settings_.UseViewerAuth = true;
  WriteStringToFile(TViewerUsers::FileName(dataDir_), "operator1=Secret1\r\n");  // a plain entry of an old file
  AddUnits({kUnit});
  Start();
  EXPECT_TRUE(lines_.contains(QStringLiteral("0 Use Viewer Auth")));
  struct Case {
    const char* login;
    const char* password;
    QString line;
  };
  const Case accepted[] = {{"operator1", "Secret1", "0 Viewer IP:[127.0.0.1] Login:[operator1] Authenticated."},
                           {"OPERATOR1", "Secret1", "0 Viewer IP:[127.0.0.1] Login:[OPERATOR1] Authenticated."}};
  for (const Case& c : accepted) {
    Client viewer(clock_, ViewerPort(), QStringLiteral("Viewer1"), QString::fromLatin1(c.login), QString::fromLatin1(c.password));
    viewer.Open();
    EXPECT_TRUE(viewer.WaitCount(110, 1)) << c.login;
    EXPECT_TRUE(lines_.contains(c.line)) << c.line.toStdString();
  }
  // The password is compared with its case, so secret1 is refused.
  const Case refused[] = {{"operator1", "secret1", "0 Wrong password or user [operator1]! IP:[127.0.0.1]."},
                          {"operator2", "Secret1", "0 User [operator2] not found! IP:[127.0.0.1]."}};
  QSignalSpy registered(&service_->viewerServer(), &TSrvSock::clientRegister);
  for (const Case& c : refused) {
    Client intruder(clock_, ViewerPort(), QStringLiteral("Intruder"), QString::fromLatin1(c.login), QString::fromLatin1(c.password));
    intruder.Send(31, UnitCmd(kUnit, "Remove Unit", {}));  // goes out right after the registration
    intruder.Open();
    EXPECT_TRUE(WaitLine(c.line)) << c.line.toStdString();
    QTest::qWait(100);
    // A refused login gets no message at all, and its queued Remove Unit command is never carried
    // out.
    EXPECT_TRUE(intruder.got.empty());
  }
  // Refused links never register.
  EXPECT_EQ(registered.count(), 0);
  EXPECT_TRUE(host_.removed.empty());
}

TEST_F(ViewerServiceTest, AnEmptyUsersFileRefusesEveryLoginAndWebLoginsAreNamedAsSuch) {
  settings_.UseWebApiAuth = true;
  WriteStringToFile(TViewerUsers::FileName(dataDir_), "");
  Start();
  Client web(clock_, WebPort(), QStringLiteral("webAPI-portal"), QStringLiteral("api"), QStringLiteral("key"));
  web.Open();
  // With the file empty, no user exists.
  EXPECT_TRUE(WaitLine(QStringLiteral("0 User [api] not found! IP:[127.0.0.1].")));

  TViewerUsers users;
  users.Add(QStringLiteral("api"), QStringLiteral("key"));
  ASSERT_TRUE(users.Save(TViewerUsers::FileName(dataDir_)));
  Client again(clock_, WebPort(), QStringLiteral("webAPI-portal"), QStringLiteral("api"), QStringLiteral("key"));
  again.Open();
  // The web port names its logins WebApi in this line.
  EXPECT_TRUE(WaitLine(QStringLiteral("0 WebApi IP:[127.0.0.1] Login:[api] Authenticated.")));
}

// The service may end with logins being checked: the running check is awaited, the others are
// dropped, and verdicts still queued for the main thread go with the service.
TEST_F(ViewerServiceTest, AServiceEndingWhileLoginsAreCheckedEndsCleanly) {
  settings_.UseViewerAuth = true;
  TViewerUsers users;
  users.Add(QStringLiteral("operator1"), QStringLiteral("Secret1"));
  ASSERT_TRUE(users.Save(TViewerUsers::FileName(dataDir_)));
  Start();
  std::vector<std::unique_ptr<Client>> viewers;
  // Six logins start at once, so several are still being checked when the service ends.
  for (int i = 0; i < 6; ++i) {
    viewers.push_back(std::make_unique<Client>(clock_, ViewerPort(), QStringLiteral("Viewer%1").arg(i),
                                               QStringLiteral("operator1"), QStringLiteral("Secret1")));
    viewers.back()->Open();
  }
  // One verdict is in: the other logins are read by then and wait in the pool or for the main thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return lines_.filter(QStringLiteral("Authenticated.")).size() >= 1; }, 5000));
  service_.reset();
  QTest::qWait(50);  // what was queued for the ended service must find nothing to run on
}

// Five wrong passwords from one address close the viewer port to that address, for every user. On
// the web API port every browser session comes from the gateway's one address: there they block
// only that login, in any spelling, and the other users still log in.
TEST_F(ViewerServiceTest, FailedLoginsBlockTheAddressOnTheViewerPortButOnlyTheLoginOnTheWebPort) {
  settings_.UseViewerAuth = true;
  settings_.UseWebApiAuth = true;
  TViewerUsers users;
  users.Add(QStringLiteral("alice"), QStringLiteral("Secret1"));
  users.Add(QStringLiteral("bob"), QStringLiteral("Secret2"));
  ASSERT_TRUE(users.Save(TViewerUsers::FileName(dataDir_)));
  Start();
  const QString blockLine =
      QStringLiteral("0 Too many failed logins from IP:[127.0.0.1] (5 attempts): its connections are closed for 60 s.");
  struct Case {
    bool web;
    QByteArray name;
    bool bobLogsIn;
  };
  const Case cases[] = {{false, "Viewer1", false}, {true, "webAPI-~1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.constData());
    TSrvSock& server = c.web ? service_->webServer() : service_->viewerServer();
    for (int i = 0; i < 5; ++i) {
      auto peer = test::LinkPeer::Connect(server.ListeningPort());
      peer->Register(c.name, "alice", "wrong");
      ASSERT_TRUE(peer->WaitClosed());
    }
    // lines_ is not cleared between cases, so the web case finds the block line a second time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines_.count(blockLine) == (c.web ? 2 : 1); }, 5000)) << lines_.join('|').toStdString();

    QSignalSpy registered(&server, &TSrvSock::clientRegister);
    // The blocked login is refused in any letter case, even with the right password.
    for (const QByteArray& login : {QByteArray("alice"), QByteArray("ALICE")}) {
      auto blocked = test::LinkPeer::Connect(server.ListeningPort());
      blocked->Register(c.name, login, "Secret1");
      EXPECT_TRUE(blocked->WaitClosed()) << login.constData();
    }
    auto bob = test::LinkPeer::Connect(server.ListeningPort());
    bob->Register(c.name, "bob", "Secret2");
    // On the web port only alice is blocked, so bob logs in; on the viewer port the whole address
    // is closed.
    if (c.bobLogsIn) {
      EXPECT_TRUE(registered.wait(5000));
      EXPECT_TRUE(bob->IsOpen());
    } else {
      EXPECT_TRUE(bob->WaitClosed());
    }
    EXPECT_EQ(registered.count(), c.bobLogsIn ? 1 : 0);
  }
}

TEST_F(ViewerServiceTest, ServersRestartOnlyWhenTheirSettingsChangeAndReportStartFailures) {
  Start();
  EXPECT_EQ(lines_.count(QStringLiteral("0 Viewer Listen Port 0 activated.")), 1);
  EXPECT_EQ(lines_.count(QStringLiteral("0 WebAPI Listen Port 0 activated.")), 1);
  // Nothing changed, so neither server restarts and the activation line is not repeated.
  service_->ApplySettings();
  EXPECT_EQ(lines_.count(QStringLiteral("0 Viewer Listen Port 0 activated.")), 1);

  // Changing web API authentication restarts only the web server.
  settings_.UseWebApiAuth = true;
  service_->ApplySettings();
  EXPECT_EQ(lines_.count(QStringLiteral("0 WebAPI Listen Port 0 activated.")), 2);
  EXPECT_TRUE(lines_.contains(QStringLiteral("0 Use WebAPI Auth")));

  QTcpServer occupant;
  ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
  // The viewer port is moved to one already taken, so the server stays inactive and a kind 2 error
  // line is logged.
  settings_.ViewerListenPort = occupant.serverPort();
  service_->ApplySettings();
  EXPECT_FALSE(service_->viewerServer().Active());
  EXPECT_EQ(lines_.filter(QStringLiteral("2 ERR in DoActivateViewerPort, Error Msg: ")).size(), 1);
}

}  // namespace
}  // namespace portiva
