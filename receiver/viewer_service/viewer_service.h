#pragma once
// TViewerService: the receiver's service for remote viewers and a web API client over two link
// servers: starts them from the settings, pushes the device table, the four log streams, the
// counters and the station link state, carries out the clients' table requests and unit commands,
// and checks logins against the users file. Main thread only; borrows the log, unit table,
// AllDevices, settings, sounds, clock and the two host interfaces, which must outlive it; owns
// both servers.
//
// "Viewers" are the clients of the viewer server only; "clients" those of both servers.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <array>
#include <memory>

#include "common/srv_sock.h"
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
  // Viewer messages (CmdId).
  enum : quint8 {
    kCmdLogSystem = 10,  // 10 + log kind, up to 13
    kCmdUnitCommand = 31,
    kCmdMsOnline = 61,
    kCmdReceivedEvents = 62,
    kCmdSentCommands = 63,
    kCmdPendingEvents = 64,
    kCmdDeviceTableRequest = 109,
    kCmdDeviceTable = 110,
  };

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

  // Builds the device table and sends it to every client; nothing when no client is registered.
  void viewer_CreateAndSendDevices();
  // A composed system-log line of a kind 0..3, kept for the next flush while a client is registered.
  void QueueViewerLog(int kind, const QString& line);
  // Every 1000 ms: each non-empty log buffer goes to every client as CmdId 10 + kind.
  void tmr_ev2sTimer();
  // Every 10 s: the device table goes out when the devices-changed flag was set.
  void Timer_ev10sTimer();
  // CmdId 61 to viewers: "1" while the station link indicator blinks, else "0".
  void SendMsOnlineState();
  // Counter pushes to viewers, for each change of the counter.
  void PushReceivedEvents(int count) { PushCounter(kCmdReceivedEvents, count); }
  void PushSentCommands(int count) { PushCounter(kCmdSentCommands, count); }
  void PushPendingEvents(int count) { PushCounter(kCmdPendingEvents, count); }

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
  void OnClientRegister(bool web, const QString& address);
  void OnClientDisconnect(bool web);
  void OnRecMsg(bool web, int proto, const QByteArray& data);
  // SrvSockVViewerAuth: the users file decides, on a worker thread; the verdict is logged on the
  // main thread and a refused login is closed by the server.
  QFuture<bool> SrvSockVViewerAuth(bool web, const QString& address, const QByteArray& login,
                                   const QByteArray& password);
  bool LogLoginVerdict(bool web, const QString& address, const QString& user, TLoginVerdict verdict);
  bool AnyClient() const;
  void SendToAllClients(quint8 cmdId, const QByteArray& data);
  void PushCounter(quint8 cmdId, int count);

  const QString dataDir_;
  TSettings& settings_;
  TUnitTable& units_;
  const TAllDevices& allDevices_;
  TReceiverLog& log_;
  TViewerReceiverState& state_;
  std::unique_ptr<TViewerCommand> command_;
  std::unique_ptr<TSrvSock> srvSockV_;
  std::unique_ptr<TSrvSock> srvsckWeb_;
  std::array<QString, 4> logBuffers_;
  bool startupFinished_ = false;
  bool settingsApplied_ = false;
  quint16 appliedViewerPort_ = 0;
  quint16 appliedWebPort_ = 0;
  // Password checks, one at a time at idle priority: a burst of logins must not take the cores
  // from the event loop that answers the units.
  QThreadPool loginChecks_;
};

}  // namespace portiva
