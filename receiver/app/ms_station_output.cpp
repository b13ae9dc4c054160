/*
 * Forwards station output calls to an attached station link and supervisor, with Attach and Detach
 * switching the target. Until Attach and after Detach, the queries return false and sends or
 * restores are dropped.
 */
#include "receiver/app/ms_station_output.h"

#include "receiver/station/comm_trouble_supervisor.h"
#include "receiver/station/ms_station_link.h"

namespace portiva {

void TMsStationOutput::Attach(TMsStationLink& link, TCommTroubleSupervisor& supervisor) {
  link_ = &link;
  supervisor_ = &supervisor;
}

void TMsStationOutput::Detach() {
  link_ = nullptr;
  supervisor_ = nullptr;
}

// Both conditions must hold: a link is attached and it accepts events.
bool TMsStationOutput::MsLinkUp() const { return link_ && link_->AcceptsEvents(); }

bool TMsStationOutput::IsCidLineProtocol() const { return link_ && link_->IsCidLineProtocol(); }

void TMsStationOutput::SendToMs(std::unique_ptr<TAbstractMsData> event) {
  if (link_) link_->SendToMs(std::move(event));
}

void TMsStationOutput::AfterDurable(std::function<void()> action, std::function<void()> lost) {
  if (link_) {
    link_->AfterDurable(std::move(action), std::move(lost));
  } else {
    // With no link attached the action runs immediately and `lost` is never called.
    action();
  }
}

void TMsStationOutput::Send_CommRestore_ifNeed(int unit) {
  if (supervisor_) supervisor_->Send_CommRestore_ifNeed(unit);
}

}  // namespace portiva
