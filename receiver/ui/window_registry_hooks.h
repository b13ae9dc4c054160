#pragma once
// TWindowRegistryHooks: the devices table's side of the unit database hooks: each unit's search
// text and its row in the "All Devices" grid.
// Main thread only; borrows the core, which must outlive it; the panel is optional.

#include "receiver/registry/registry_hooks.h"

#include <functional>

namespace portiva {

class TReceiverCore;
class TDevicesPanel;

class TWindowRegistryHooks : public TRegistryHooks {
 public:
  explicit TWindowRegistryHooks(TReceiverCore& core) : core_(core) {}

  void RebuildUnitSearchText(int unit) override;
  void AddUnitRow(int unit) override;
  void DeleteUnitRow(int unit) override;
  void GoToUnit(int unit) override;

  // Rows go to this panel from now on (null: none); rows added before are found by its first filter.
  void SetPanel(TDevicesPanel* panel) { panel_ = panel; }
  // Whether the database load asked for search texts (else the window builds them itself).
  bool SawUnits() const { return sawUnits_; }

 private:
  TReceiverCore& core_;
  TDevicesPanel* panel_ = nullptr;
  bool sawUnits_ = false;
};

}  // namespace portiva
