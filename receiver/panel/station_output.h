#pragma once
// TStationOutput: what the panel interpreter asks of the monitoring-station output: hand over a
// Contact ID event, whether the link is up and which protocol it speaks, and the restore check of
// the communication-trouble supervision. Main thread only; borrowed, it must outlive its users.

#include <functional>
#include <memory>

#include "receiver/station/ms_data.h"

namespace portiva {

class TStationOutput {
 public:
  virtual ~TStationOutput() = default;

  // MsLinkUp: events are made only while the station link is up.
  virtual bool MsLinkUp() const = 0;
  // A protocol object exists and its GetProtocolType is the Contact ID line protocol, which takes
  // only the last 4 characters of an 8-character SMS-format account.
  virtual bool IsCidLineProtocol() const = 0;
  // SendToMs: the event is handed over (a TMsCidEvent from the panel and SMS paths).
  virtual void SendToMs(std::unique_ptr<TAbstractMsData> event) = 0;
  // Runs the action (a unit's acknowledgement, an SMS's deletion) once the events handed over so
  // far are on disk; when one of them could not be kept runs `lost` instead, so the unit repeats
  // it. Without a journal: the action at once.
  virtual void AfterDurable(std::function<void()> action, std::function<void()> /*lost*/ = {}) { action(); }
  // Send_CommRestore_ifNeed: a frame arrived from the unit; restore its trouble when one is raised.
  virtual void Send_CommRestore_ifNeed(int unit) = 0;
};

// Before the station output exists: no link, nothing sent.
class TNoStationOutput final : public TStationOutput {
 public:
  bool MsLinkUp() const override { return false; }
  bool IsCidLineProtocol() const override { return false; }
  void SendToMs(std::unique_ptr<TAbstractMsData>) override {}
  void Send_CommRestore_ifNeed(int) override {}
};

}  // namespace portiva
