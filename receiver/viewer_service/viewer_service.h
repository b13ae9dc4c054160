#pragma once
// TViewerService: the receiver's service for remote viewers and a web API client over two link
// servers: starts them from the settings, pushes the device table, the four log streams, the
// counters and the station link state, carries out the clients' table requests and unit commands,
// answers their event history and status requests, and checks logins against the users file. Main
// thread only; borrows the log, unit table,
// AllDevices, settings, sounds, clock and the two host interfaces, which must outlive it; owns
// both servers.
//
// "Viewers" are the clients of the viewer server only; "clients" those of both servers.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "common/srv_sock.h"
#include "common/viewer_message_format.h"
#include "receiver/viewer_service/viewer_users.h"

namespace portiva {

class TClock;
class TEventSounds;
class TReceiverLog;
class TAllDevices;
class TSettings;
class TUnitTable;
class TViewerCommand;
class TViewerReceiverState;
class TViewerUnitCommands;

class TViewerService : public QObject {
  Q_OBJECT
 public:
  // dataDir ends in "/" and holds "viewerUsers.ini". Both servers are created stopped. The service
  // subscribes itself to the log's viewer lines.
  TViewerService(const QString& dataDir, TSettings& settings, TUnitTable& units, const TAllDevices& allDevices,
                 TReceiverLog& log, TEventSounds& sounds, const TClock& clock, TViewerUnitCommands& commands,
                 TViewerReceiverState& state, TSrvSockTimings timings = {}, QObject* parent = nullptr);
  ~TViewerService() override;

  // The viewer and web API steps of ApplySettings: at the first call, or when a server's port or
  // authentication setting differs from what it runs with, that server is restarted.
  void ApplySettings();
  void DoActivateViewerPort();
  void DoActivateWebViewerPort();
  // Registrations are answered (and logged) only once start-up has finished.
  void SetStartupFinished() { startupFinished_ = true; }
  // At close: both servers' events are detached and both servers stopped.
  void Shutdown();

  // Builds the device table and sends it to every client that takes it (viewer_message_format.h);
  // nothing when none is registered.
  void viewer_CreateAndSendDevices();
  // A composed system-log line of a kind 0..3, kept for the next flush of each server that has a
  // registered client.
  void QueueViewerLog(int kind, const QString& line);
  // Every 1000 ms: each non-empty log buffer of the viewers goes to every viewer as CmdId 10 + kind.
  void tmr_ev2sTimer();
  // The web API clients' buffers go out kWebLogFlushMs after their first line: a browser shows a
  // unit's event well within half a second, still batched.
  static constexpr int kWebLogFlushMs = 150;
  void FlushWebLog();
  // Every 10 s: the device table goes out when the devices-changed flag was set.
  void Timer_ev10sTimer();
  // CmdId 61 to every client: "1" while the station link indicator blinks, else "0".
  void SendMsOnlineState();
  // Counter pushes to every client, for each change of the counter.
  void PushReceivedEvents(int count) { PushCounter(viewer_msg::kReceivedEvents, count); }
  void PushSentCommands(int count) { PushCounter(viewer_msg::kSentCommands, count); }
  void PushPendingEvents(int count) { PushCounter(viewer_msg::kPendingEvents, count); }

  // A unit command (CmdId 31); see TViewerCommand. Exceptions reach the caller.
  void DoViewerCommand(const QByteArray& data);

  TSrvSock& viewerServer() { return *srvSockV_; }   // SrvSockV
  TSrvSock& webServer() { return *srvsckWeb_; }     // srvsckWeb

 signals:
  // A unit was removed or given a buffered command: the devices grid should be repainted.
  void gridRepaintRequested();

 private:
  struct ServerSetup;
  void Activate(const ServerSetup& setup);
  void ConnectServer(TSrvSock& server, bool web);
  void OnClientRegister(bool web, const QString& client, const QString& address);
  void OnClientDisconnect(bool web);
  void OnRecMsg(bool web, const QString& client, int proto, const QByteArray& data);
  // CmdId 111 and 113: answered to the asking client alone; data that is no request is ignored.
  void AnswerHistory(TSrvSock& server, const QString& client, const QByteArray& data);
  void AnswerStatus(TSrvSock& server, const QString& client, const QByteArray& data);
  // SrvSockVViewerAuth: the users file decides, on a worker thread; the verdict is logged on the
  // main thread and a refused login is closed by the server.
  QFuture<bool> SrvSockVViewerAuth(bool web, const QString& address, const QByteArray& login,
                                   const QByteArray& password);
  bool LogLoginVerdict(bool web, const QString& address, const QString& user, TLoginVerdict verdict);
  void SendToAllClients(quint8 cmdId, const QByteArray& data);
  QByteArray MsOnlineData() const;  // CmdId 61
  void PushCounter(quint8 cmdId, int count);
  // CmdId 61-64 as they stand, in that order: what a client gets when it registers.
  std::vector<std::pair<quint8, QByteArray>> StateAndCounters() const;
  using LogBuffers = std::array<QString, viewer_msg::kLogKinds>;
  void Flush(LogBuffers& buffers, TSrvSock& server);

  const QString dataDir_;
  const TClock& clock_;
  TSettings& settings_;
  TUnitTable& units_;
  const TAllDevices& allDevices_;
  TReceiverLog& log_;
  TViewerReceiverState& state_;
  std::unique_ptr<TViewerCommand> command_;
  std::unique_ptr<TSrvSock> srvSockV_;
  std::unique_ptr<TSrvSock> srvsckWeb_;
  LogBuffers viewerLogs_;
  LogBuffers webLogs_;
  QTimer webLogFlush_;
  bool startupFinished_ = false;
  bool settingsApplied_ = false;
  quint16 appliedViewerPort_ = 0;
  quint16 appliedWebPort_ = 0;
  // Password checks, one at a time at a low weight: a burst of logins must not take the cores
  // from the event loop that answers the units.
  QThreadPool loginChecks_;
};

}  // namespace portiva
