#pragma once
// TMsStationOutput: the station output as the panel interpreter and the SMS intake see it
// (TStationOutput), over the station link and the supervision, which are attached once the
// receiver has its log and database. Main thread only; borrows what is attached, which must stay
// until Detach or the end of this object.

#include "receiver/panel/station_output.h"

namespace portiva {

class TCommTroubleSupervisor;
class TMsStationLink;

class TMsStationOutput final : public TStationOutput {
 public:
  TMsStationOutput() = default;
  TMsStationOutput(const TMsStationOutput&) = delete;
  TMsStationOutput& operator=(const TMsStationOutput&) = delete;

  // Until attached, nothing is accepted and nothing is restored.
  void Attach(TMsStationLink& link, TCommTroubleSupervisor& supervisor);
  void Detach();

  // The producers' question "may an event be made now". Answered with "a protocol object
  // exists", not with the link state: events made while the station is away are queued and sent
  // once it is back; with the connection type None nothing is made.
  bool MsLinkUp() const override;
  bool IsCidLineProtocol() const override;
  void SendToMs(std::unique_ptr<TAbstractMsData> event) override;
  void AfterDurable(std::function<void()> action, std::function<void()> lost = {}) override;
  void Send_CommRestore_ifNeed(int unit) override;

 private:
  TMsStationLink* link_ = nullptr;
  TCommTroubleSupervisor* supervisor_ = nullptr;
};

}  // namespace portiva
