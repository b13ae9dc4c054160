/*
 * Runs two TSrvSock servers, the viewer port and the WebAPI port, through one set of handlers told
 * apart by a web flag. Incoming messages lead to device-table pushes, unit commands, and history
 * or status answers. State and counters are pushed when a client connects and through the public
 * timer and push methods. Log lines from TReceiverLog are buffered per kind and per server. The
 * viewer buffers are flushed by tmr_ev2sTimer and the web buffers by a single-shot timer. With
 * authentication on, each login is checked on a one-thread pool and its verdict is returned
 * through a promise settled on the main thread. ApplySettings opens the servers, and Shutdown
 * detaches and closes them.
 */
#include "receiver/viewer_service/viewer_service.h"

#include <sys/resource.h>

#include <QPromise>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/clock.h"
#include "common/link_query_format.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/event_journal.h"
#include "receiver/viewer_service/device_table.h"
#include "receiver/viewer_service/viewer_command.h"
#include "receiver/viewer_service/viewer_host.h"
#include "receiver/viewer_service/viewer_users.h"

namespace portiva {

// What differs between the two servers when they are started.
struct TViewerService::ServerSetup {
  TSrvSock& server;
  bool web;
  quint16 port;
  bool useAuth;
  // The name under which activation errors are reported.
  const char* place;
  // Logged only when authentication is on.
  QString authLine;
  QString activatedLine;
};

TViewerService::TViewerService(const QString& dataDir, TSettings& settings, TUnitTable& units,
                               const TAllDevices& allDevices, TReceiverLog& log, TEventSounds& sounds,
                               const TClock& clock, TViewerUnitCommands& commands, TViewerReceiverState& state,
                               TSrvSockTimings timings, QObject* parent)
    : QObject(parent),
      dataDir_(dataDir),
      clock_(clock),
      settings_(settings),
      units_(units),
      allDevices_(allDevices),
      log_(log),
      state_(state),
      command_(std::make_unique<TViewerCommand>(units, settings, log, sounds, clock, commands)),
      srvSockV_(std::make_unique<TSrvSock>(clock, timings)),
      srvsckWeb_(std::make_unique<TSrvSock>(clock, timings)) {
  // Single-shot: the first queued web line starts it, and every line arriving before it fires goes
  // out in the same send per kind.
  webLogFlush_.setSingleShot(true);
  webLogFlush_.setInterval(kWebLogFlushMs);
  connect(&webLogFlush_, &QTimer::timeout, this, &TViewerService::FlushWebLog);
  // One worker, so password checks run one after another, in the order they were queued.
  loginChecks_.setMaxThreadCount(1);
  ConnectServer(*srvSockV_, false);
  ConnectServer(*srvsckWeb_, true);
  // Log lines reach clients only through this connection.
  connect(&log_, &TReceiverLog::viewerLine, this, [this](const QString& line, int kind) { QueueViewerLog(kind, line); });
}

// Checks not yet started are dropped (their logins end refused); the pool then waits for the one
// running.
TViewerService::~TViewerService() { loginChecks_.clear(); }

void TViewerService::ConnectServer(TSrvSock& server, bool web) {
  connect(&server, &TSrvSock::loginsBlocked, this, [this](const QString& address, int attempts, int seconds) {
    log_.LogDisplay(QStringLiteral("Too many failed logins from IP:[%1] (%2 attempts): its connections are closed "
                                   "for %3 s.")
                        .arg(address)
                        .arg(attempts)
                        .arg(seconds));
  });
  connect(&server, &TSrvSock::clientRegister, this,
          [this, web](const QString& client, const QString& address) { OnClientRegister(web, client, address); });
  connect(&server, &TSrvSock::clientDisconnect, this, [this, web] { OnClientDisconnect(web); });
  connect(&server, &TSrvSock::recMsg, this,
          [this, web](const QString& client, int proto, const QByteArray& data) { OnRecMsg(web, client, proto, data); });
}

void TViewerService::ApplySettings() {
  // Reopens only on the first call, or when the port or the auth flag differs from what the server
  // currently has.
  if (!settingsApplied_ || appliedViewerPort_ != settings_.ViewerListenPort ||
      srvSockV_->UseViewerAuth() != settings_.UseViewerAuth) {
    // The port is recorded before activation, whether or not opening then succeeds.
    appliedViewerPort_ = settings_.ViewerListenPort;
    DoActivateViewerPort();
  }
  if (!settingsApplied_ || appliedWebPort_ != settings_.WebViewerPort ||
      srvsckWeb_->UseViewerAuth() != settings_.UseWebApiAuth) {
    appliedWebPort_ = settings_.WebViewerPort;
    DoActivateWebViewerPort();
  }
  settingsApplied_ = true;
}

void TViewerService::DoActivateViewerPort() {
  Activate({*srvSockV_, false, settings_.ViewerListenPort, settings_.UseViewerAuth, "DoActivateViewerPort",
            QStringLiteral("Use Viewer Auth"), QStringLiteral("Viewer Listen Port %1 activated.")});
}

void TViewerService::DoActivateWebViewerPort() {
  Activate({*srvsckWeb_, true, settings_.WebViewerPort, settings_.UseWebApiAuth, "DoActivateWebViewerPort",
            QStringLiteral("Use WebAPI Auth"), QStringLiteral("WebAPI Listen Port %1 activated.")});
}

void TViewerService::Activate(const ServerSetup& setup) {
  try {
    // Closing first lets the same server come back on a new port with the new auth setting.
    setup.server.Close();
    setup.server.SetPort(setup.port);
    setup.server.SetWebApiActivated(setup.web);
    setup.server.SetUseViewerAuth(setup.useAuth);
    if (setup.useAuth) {
      log_.LogDisplay(setup.authLine);
      // The callback ignores the first argument and keeps only the address, the login and the
      // password; the web flag is captured by value.
      setup.server.SetOnViewerAuth([this, web = setup.web](int, const QString&, const QString& address,
                                                           const QByteArray& login, const QByteArray& password) {
        return SrvSockVViewerAuth(web, address, login, password);
      });
    } else {
      // With auth off, any earlier check is removed.
      setup.server.SetOnViewerAuth(nullptr);
    }
    setup.server.Open();
    log_.LogDisplay(setup.activatedLine.arg(setup.port));
  } catch (const std::exception& e) {
    log_.ReportError(QString::fromLatin1(setup.place), e);
  }
}

void TViewerService::Shutdown() {
  for (TSrvSock* server : {srvsckWeb_.get(), srvSockV_.get()}) {
    // Detaching every signal from this service first means no message or login arrives while the
    // servers close.
    server->disconnect(this);
    server->SetOnViewerAuth(nullptr);
    server->Close();
  }
  webLogFlush_.stop();
}

void TViewerService::OnClientRegister(bool web, const QString& client, const QString& address) {
  // Connections made before startup has finished are neither logged nor answered.
  if (!startupFinished_) return;
  if (web) {
    log_.LogDisplay(QStringLiteral("WebAPI [") + address + QStringLiteral("] Connected."));
  } else {
    log_.LogDisplay(QChar(u'\0') + QStringLiteral("Viewer [") + address + QStringLiteral("] Connected."));
  }
  if (web && !viewer_msg::TakesDeviceTable(client)) {
    // A gateway's session link: the state and counters, to it alone, are its login's verdict. The
    // others have the table already; sending it to them at every browser login would make logins
    // cost a table each.
    for (const auto& [cmdId, data] : StateAndCounters()) srvsckWeb_->Send(client, cmdId, data);
    return;
  }
  // A viewer, or a web client that takes the table, causes the table to go to every taker and the
  // state to go to all clients.
  viewer_CreateAndSendDevices();
  for (const auto& [cmdId, data] : StateAndCounters()) SendToAllClients(cmdId, data);
}

std::vector<std::pair<quint8, QByteArray>> TViewerService::StateAndCounters() const {
  // Sent in this order; the counts are decimal text, so 42 is sent as "42".
  return {{viewer_msg::kMsOnline, MsOnlineData()},
          {viewer_msg::kReceivedEvents, QByteArray::number(state_.ReceivedEvents())},
          {viewer_msg::kSentCommands, QByteArray::number(state_.SentCommands())},
          {viewer_msg::kPendingEvents, QByteArray::number(state_.PendingEvents())}};
}

void TViewerService::OnClientDisconnect(bool web) {
  log_.LogDisplay(web ? QStringLiteral("WebAPI Disconnected") : QStringLiteral("Viewer Disconnected"));
}

void TViewerService::OnRecMsg(bool web, const QString& client, int proto, const QByteArray& data) {
  try {
    TSrvSock& server = web ? *srvsckWeb_ : *srvSockV_;
    if (proto == viewer_msg::kDeviceTableRequest) {
      viewer_CreateAndSendDevices();  // to every client of both servers, not only the one asking
    } else if (proto == viewer_msg::kUnitCommand) {
      DoViewerCommand(data);
    } else if (proto == viewer_msg::kHistoryRequest) {
      AnswerHistory(server, client, data);
    } else if (proto == viewer_msg::kStatusRequest) {
      AnswerStatus(server, client, data);
    }
  } catch (const std::exception& e) {
    log_.ReportError(web ? QStringLiteral("srvsckWebRecMsg") : QStringLiteral("SrvSockVRecMsg"), e);
  }
}

void TViewerService::DoViewerCommand(const QByteArray& data) {
  switch (command_->DoViewerCommand(data)) {
    // A removal changes the device list, so the 10-second pass resends the table. A buffered
    // command only changes the grid. Other results need nothing.
    case TViewerCommand::Result::Removed:
      state_.SetDevicesChanged();
      emit gridRepaintRequested();
      break;
    case TViewerCommand::Result::Buffered:
      emit gridRepaintRequested();
      break;
    default:
      break;
  }
}

void TViewerService::AnswerHistory(TSrvSock& server, const QString& client, const QByteArray& data) {
  const std::optional<THistoryQuery> query = DecodeHistoryQuery(data);
  // A query that cannot be decoded gets no answer at all.
  if (!query) return;
  // Without a journal the answer still goes out, carrying the query's id, no rows and more left
  // false.
  THistoryAnswer answer;
  answer.id = query->id;
  if (TEventJournal* journal = state_.EventJournal()) {
    TJournalFilter filter;
    filter.Since = query->from;
    filter.Until = query->to;
    filter.Unit = query->unit;
    filter.Account = query->account;
    filter.Code = query->code;
    filter.PendingOnly = query->state == THistoryQuery::State::Pending;
    filter.RefusedOnly = query->state == THistoryQuery::State::Refused;
    filter.NewestFirst = true;
    filter.Limit = query->limit + 1;  // one more tells whether there is more
    std::vector<TJournalRow> rows = journal->Query(filter);
    // With limit 50, a return of 51 rows sets more and drops the 51st, which is the oldest because
    // rows come newest first.
    answer.more = int(rows.size()) > query->limit;
    if (answer.more) rows.pop_back();
    for (const TJournalRow& r : rows) {
      // The delivery time is filled in only for delivered rows.
      THistoryRow row{r.Id, r.Received, r.Unit, r.Account, r.Code, r.Text, {}, {}, r.Answer};
      switch (r.State) {
        case TJournalState::Pending: row.state = QStringLiteral("pending"); break;
        case TJournalState::Delivered:
          row.state = QStringLiteral("delivered");
          row.delivered = r.Answered;
          break;
        case TJournalState::Refused: row.state = QStringLiteral("refused"); break;
      }
      answer.rows.push_back(std::move(row));
    }
  }
  server.Send(client, viewer_msg::kHistoryAnswer, EncodeHistoryAnswer(answer));
}

void TViewerService::AnswerStatus(TSrvSock& server, const QString& client, const QByteArray& data) {
  const std::optional<qint64> id = DecodeStatusRequest(data);
  // A request that cannot be decoded gets no answer.
  if (!id) return;
  TReceiverStatusReport report;
  report.id = *id;
  report.framesReceived = state_.ReceivedFrames();
  report.eventsReceived = state_.ReceivedEvents();
  report.commandsSent = state_.SentCommands();
  report.pending = state_.PendingEvents();
  // The station counts as online when its indicator is not blinking.
  report.stationOnline = !state_.MsOnlineBlinking();
  report.viewers = srvSockV_->ClientCount();
  report.webClients = srvsckWeb_->ClientCount();
  report.unitsInUse = state_.UnitsInUse();
  if (TEventJournal* journal = state_.EventJournal()) {
    const QDateTime oldest = journal->OldestPendingReceived();
    // Clamped at 0 when the clock reads earlier than the oldest pending event.
    if (oldest.isValid()) report.oldestPendingSeconds = std::max<qint64>(0, oldest.secsTo(clock_.now()));
    report.journalBytes = journal->SizeOnDisk();
  }
  server.Send(client, viewer_msg::kStatusAnswer, EncodeStatusReport(report));
}

namespace {

// A password check weighs a tenth of a normal thread: a burst of logins leaves the cores to the
// event loop that answers the units, yet a login still goes through while they are busy (an idle
// class thread would wait for a storm to end). On Linux this sets the calling thread alone.
void LowerThisThreadOnce() {
  // thread_local, so each pool thread lowers itself once and never lowers itself again.
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  // getpriority can legitimately return -1, so success is judged from errno, not from the return
  // value.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  // Nice 0 becomes 10, and nice 15 is capped at 19.
  if (errno == 0) setpriority(PRIO_PROCESS, 0, std::min(19, nice + 10));
}

}  // namespace

QFuture<bool> TViewerService::SrvSockVViewerAuth(bool web, const QString& address, const QByteArray& login,
                                                 const QByteArray& password) {
  // The verdict is a promise kept on the main thread rather than a continuation bound to this
  // object: such a continuation, still queued when the service ends, fails with no object to run on.
  auto verdict = std::make_shared<QPromise<bool>>();
  // Started at once, so the returned future counts as running until the verdict is added.
  verdict->start();
  QFuture<bool> answer = verdict->future();
  // The password hash takes tens of milliseconds: it runs on a worker, the verdict is logged here.
  // The worker reaches this object only while loginChecks_, its last member, waits for it.
  loginChecks_.start([this, verdict, web, address, dataDir = dataDir_, user = QString::fromUtf8(login),
                      password = QString::fromUtf8(password)] {
    LowerThisThreadOnce();
    std::optional<TLoginVerdict> checked;
    QString failure;
    try {
      checked = CheckViewerLogin(dataDir, user, password);
    } catch (const std::exception& e) {
      // Errors are carried back as text because the report is made on the main thread.
      failure = QString::fromUtf8(e.what());
    } catch (...) {
      failure = QStringLiteral("unknown error");
    }
    QMetaObject::invokeMethod(
        this,
        [this, verdict, web, address, user, checked, failure] {
          bool accepted = false;
          if (checked) {
            accepted = LogLoginVerdict(web, address, user, *checked);
          } else {
            const std::runtime_error error(failure.toStdString());
            log_.ReportError(QStringLiteral("SrvSockVViewerAuth"), &error);
          }
          // Every path settles the promise, and a failed check settles it with false.
          verdict->addResult(accepted);
          verdict->finish();
        },
        Qt::QueuedConnection);
  });
  return answer;
}

bool TViewerService::LogLoginVerdict(bool web, const QString& address, const QString& user, TLoginVerdict verdict) {
  switch (verdict) {
    case TLoginVerdict::Accepted:
      log_.LogDisplay((web ? QStringLiteral("WebApi IP:[") : QStringLiteral("Viewer IP:[")) + address +
                      QStringLiteral("] Login:[") + user + QStringLiteral("] Authenticated."));
      return true;
    case TLoginVerdict::WrongPassword:
      log_.LogDisplay(QStringLiteral("Wrong password or user [") + user + QStringLiteral("]! IP:[") + address +
                      QStringLiteral("]."));
      return false;
    case TLoginVerdict::NotFound:
      log_.LogDisplay(QStringLiteral("User [") + user + QStringLiteral("] not found! IP:[") + address +
                      QStringLiteral("]."));
      return false;
  }
  // A verdict outside the listed values refuses the login.
  return false;
}

void TViewerService::SendToAllClients(quint8 cmdId, const QByteArray& data) {
  for (TSrvSock* server : {srvSockV_.get(), srvsckWeb_.get()}) {
    // A server with no clients is skipped.
    if (server->ClientCount() > 0) server->SendToAll(cmdId, data);
  }
}

void TViewerService::viewer_CreateAndSendDevices() {
  try {
    std::vector<QString> webTakers = srvsckWeb_->ClientNames();
    // Every plain viewer gets the table, but only those web clients whose names take it do.
    std::erase_if(webTakers, [](const QString& name) { return !viewer_msg::TakesDeviceTable(name); });
    const bool viewers = srvSockV_->ClientCount() > 0;
    // With no taker anywhere, the table is not even built.
    if (!viewers && webTakers.empty()) return;
    const QByteArray table = BuildDeviceTable(units_, allDevices_, settings_.UnitCommTrouble);
    if (viewers) srvSockV_->SendToAll(viewer_msg::kDeviceTable, table);
    for (const QString& name : webTakers) srvsckWeb_->Send(name, viewer_msg::kDeviceTable, table);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("viewer_CreateAndSendDevices"), e);
  }
}

void TViewerService::QueueViewerLog(int kind, const QString& line) {
  // Kinds outside 0..kLogKinds-1 are dropped, so they never index the buffers.
  if (kind < 0 || kind >= viewer_msg::kLogKinds) return;
  const auto append = [&](QString& buffer) {
    // Lines queued in one buffer are joined by CRLF.
    if (!buffer.isEmpty()) buffer += QStringLiteral("\r\n");
    buffer += line;
  };
  // A line is buffered only for a server that has clients at the moment, so it is lost for a
  // server with none.
  if (srvSockV_->ClientCount() > 0) append(viewerLogs_[size_t(kind)]);
  if (srvsckWeb_->ClientCount() > 0) {
    append(webLogs_[size_t(kind)]);
    // Started only when it is idle, so a steady stream of lines cannot keep pushing the flush
    // back.
    if (!webLogFlush_.isActive()) webLogFlush_.start();
  }
}

void TViewerService::Flush(LogBuffers& buffers, TSrvSock& server) {
  for (size_t kind = 0; kind < buffers.size(); ++kind) {
    QString& buffer = buffers[kind];
    if (buffer.isEmpty()) continue;
    const QByteArray lines = buffer.toUtf8();
    // Cleared even when the clients have gone in the meantime, so old lines do not pile up.
    buffer.clear();
    // Each kind has its own message ID: kind 2 goes out as kLogSystem + 2.
    if (server.ClientCount() > 0) server.SendToAll(quint8(viewer_msg::kLogSystem + kind), lines);
  }
}

void TViewerService::tmr_ev2sTimer() {
  try {
    Flush(viewerLogs_, *srvSockV_);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("tmr_ev2sTimer"), e);
  }
}

void TViewerService::FlushWebLog() {
  try {
    Flush(webLogs_, *srvsckWeb_);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("FlushWebLog"), e);
  }
}

void TViewerService::Timer_ev10sTimer() {
  // Taking the flag clears it, so a burst of changes costs one table per pass.
  if (state_.TakeDevicesChanged()) viewer_CreateAndSendDevices();
}

// "1" while the station indicator is blinking, otherwise "0".
QByteArray TViewerService::MsOnlineData() const { return state_.MsOnlineBlinking() ? QByteArray("1") : QByteArray("0"); }

void TViewerService::SendMsOnlineState() { SendToAllClients(viewer_msg::kMsOnline, MsOnlineData()); }

void TViewerService::PushCounter(quint8 cmdId, int count) { SendToAllClients(cmdId, QByteArray::number(count)); }

}  // namespace portiva
