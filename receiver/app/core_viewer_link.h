#pragma once
// TCoreViewerLink: the viewer service attached to a receiver core: it answers the service's needs
// from the core's transport, database, command state and status, and hangs the service on the
// core's timers and counter signals. Main thread only; borrows the core, station link, journal,
// clock and sounds, which must outlive it; owns the service.
//
// Order of use: ApplySettings() with every application of the settings (at start-up too);
// SetStartupFinished() at the end of start-up; Shutdown() right after the panel listeners close.

#include <QObject>
#include <memory>

#include "common/srv_sock.h"
#include "receiver/viewer_service/viewer_host.h"

namespace portiva {

class TClock;
class TEventJournal;
class TEventSounds;
class TReceiverCore;
class TMsStationLink;
class TViewerService;

class TCoreViewerLink final : public QObject, private TViewerUnitCommands, private TViewerReceiverState {
  Q_OBJECT
 public:
  // stationLink: its "MS Online" indicator is pushed to viewers on every change and read at every
  // registration; null: the indicator counts as blinking (no station answers). journal: what the
  // clients' history and status requests read; null: none (empty answers).
  TCoreViewerLink(TReceiverCore& core, const TMsStationLink* stationLink, TEventJournal* journal, const TClock& clock,
                  TEventSounds& sounds, TSrvSockTimings timings = {}, QObject* parent = nullptr);
  ~TCoreViewerLink() override;

  // The viewer steps of ApplySettings: both servers start at the first call; later a server
  // restarts only when its port or authentication setting changed.
  void ApplySettings();
  // Registrations are answered (device table, link state, counters) from now on.
  void SetStartupFinished();
  // Detaches both servers' events and stops them.
  void Shutdown();

  TViewerService& service() { return *service_; }

 private:
  // TViewerUnitCommands
  void SendToUnit(int unit, const QByteArray& frame) override;
  void RemoveUnitFully(int unit) override;
  void RecordUnitIdChange(int newUnit, int oldUnit, const QDateTime& deadline) override;
  void CountSentCommand() override;
  // TViewerReceiverState
  int ReceivedEvents() const override;
  int SentCommands() const override;
  int PendingEvents() const override;
  bool MsOnlineBlinking() const override;
  qint64 ReceivedFrames() const override;
  int UnitsInUse() const override;
  TEventJournal* EventJournal() override { return journal_; }
  void SetDevicesChanged() override;
  bool TakeDevicesChanged() override;

  TReceiverCore& core_;
  const TMsStationLink* stationLink_;
  TEventJournal* journal_;
  std::unique_ptr<TViewerService> service_;
};

}  // namespace portiva
