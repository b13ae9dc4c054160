#pragma once
// TWindowRegistryHooks: the devices table's side of the unit database hooks: each unit's search
// text, its row in the "All Devices" grid, and the DEVICES.csv import among the side files.
// Main thread only; borrows the core and the clock, which must outlive it; the panel is optional.

#include "receiver/registry/registry_hooks.h"

#include <functional>

namespace portiva {

class Clock;
class ReceiverCore;
class TDevicesPanel;

class TWindowRegistryHooks : public TRegistryHooks {
 public:
  TWindowRegistryHooks(ReceiverCore& core, const Clock& clock) : core_(core), clock_(clock) {}

  void RebuildUnitSearchText(int unit) override;
  void AddUnitRow(int unit) override;
  void DeleteUnitRow(int unit) override;
  void LoadOtherSideFiles() override;

  // Rows go to this panel from now on (null: none); rows added before are found by its first filter.
  void SetPanel(TDevicesPanel* panel) { panel_ = panel; }
  // Whether the database load asked for search texts (else the window builds them itself).
  bool SawUnits() const { return sawUnits_; }

  // A DEVICES.csv import created units: the device information and device list changed.
  std::function<void()> onMoxarUnitsCreated;

 private:
  ReceiverCore& core_;
  const Clock& clock_;
  TDevicesPanel* panel_ = nullptr;
  bool sawUnits_ = false;
};

}  // namespace portiva
