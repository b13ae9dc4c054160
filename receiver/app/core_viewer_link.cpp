/*
 * Builds the viewer service over a receiver core and serves as its command and state provider. The
 * service's unit commands are routed to the core's transport, database and command state. Its
 * counter queries are answered from the core's status and frame count. The constructor wires the
 * core's ticks and the status's counter signals into the service, and the service's repaint
 * request back to the status. It also forwards the station link's MS Online changes when a link
 * exists.
 */
#include "receiver/app/core_viewer_link.h"

#include "receiver/app/receiver_core.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/unit_commands.h"
#include "receiver/registry/unit_database.h"
#include "receiver/station/ms_station_link.h"
#include "receiver/viewer_service/viewer_service.h"

namespace portiva {

TCoreViewerLink::TCoreViewerLink(TReceiverCore& core, const TMsStationLink* stationLink, TEventJournal* journal,
                                 const TClock& clock, TEventSounds& sounds, TSrvSockTimings timings, QObject* parent)
    : QObject(parent),
      core_(core),
      stationLink_(stationLink),
      journal_(journal),
      service_(std::make_unique<TViewerService>(core.dataDir(), core.settings(), core.units(), core.allDevices(),
                                                core.log(), sounds, clock, static_cast<TViewerUnitCommands&>(*this),
                                                static_cast<TViewerReceiverState&>(*this), timings)) {
  TViewerService* service = service_.get();
  connect(&core, &TReceiverCore::viewerServiceTick, service, &TViewerService::tmr_ev2sTimer);
  connect(&core, &TReceiverCore::tenSecondTick, service, &TViewerService::Timer_ev10sTimer);
  TReceiverStatus* status = &core.status();
  connect(status, &TReceiverStatus::receivedEventsChanged, service, &TViewerService::PushReceivedEvents);
  connect(status, &TReceiverStatus::sentCommandsChanged, service, &TViewerService::PushSentCommands);
  connect(status, &TReceiverStatus::pendingEventsChanged, service, &TViewerService::PushPendingEvents);
  connect(service, &TViewerService::gridRepaintRequested, status, &TReceiverStatus::RequestGridRepaint);
  // With no station link nothing is pushed, and MsOnlineBlinking reports blinking instead.
  if (stationLink) {
    connect(stationLink, &TMsStationLink::msOnlineChanged, service, &TViewerService::SendMsOnlineState);
  }
}

TCoreViewerLink::~TCoreViewerLink() = default;

void TCoreViewerLink::ApplySettings() { service_->ApplySettings(); }

void TCoreViewerLink::SetStartupFinished() { service_->SetStartupFinished(); }

void TCoreViewerLink::Shutdown() { service_->Shutdown(); }

// The frame goes straight to the core's transport; this class does not count it. The service
// reports the send separately through CountSentCommand.
void TCoreViewerLink::SendToUnit(int unit, const QByteArray& frame) { core_.transport().SendToUnit(unit, frame); }

void TCoreViewerLink::RemoveUnitFully(int unit) { core_.database().RemoveUnitFully(unit); }

void TCoreViewerLink::RecordUnitIdChange(int newUnit, int oldUnit, const QDateTime& deadline) {
  // The pair is stored with its deadline in the core's pending unit-id table, keyed by the new
  // unit.
  core_.commands().pendingUnitIds().Set(newUnit, oldUnit, deadline);
}

void TCoreViewerLink::CountSentCommand() { core_.status().IncSentCommands(); }

int TCoreViewerLink::ReceivedEvents() const { return core_.status().ReceivedEvents(); }

int TCoreViewerLink::SentCommands() const { return core_.status().SentCommands(); }

int TCoreViewerLink::PendingEvents() const { return core_.status().PendingEvents(); }

qint64 TCoreViewerLink::ReceivedFrames() const { return core_.ReceivedFrames(); }

int TCoreViewerLink::UnitsInUse() const { return core_.status().Units(); }

// A missing link counts as blinking, matching the "station does not answer" state.
bool TCoreViewerLink::MsOnlineBlinking() const { return !stationLink_ || stationLink_->MsOnlineBlinking(); }

void TCoreViewerLink::SetDevicesChanged() { core_.status().SetDevicesChanged(); }

// Reads the status's devices-changed flag and clears it (per TReceiverStatus), so a second call
// without a new change gets false.
bool TCoreViewerLink::TakeDevicesChanged() { return core_.status().TakeDevicesChanged(); }

}  // namespace portiva
