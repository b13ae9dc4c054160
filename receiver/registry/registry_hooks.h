#pragma once
// TRegistryHooks: what the unit database asks of the rest of the receiver while it loads, adds
// and removes units (the devices table and the unit count). Main thread only; borrowed by TUnitDatabase.

namespace portiva {

// Every hook does nothing by default, so a receiver part (or a test) overrides only what it has.
class TRegistryHooks {
 public:
  virtual ~TRegistryHooks() = default;

  // Devices table: the unit's filter text, its row, and the shown count of units.
  virtual void RebuildUnitSearchText(int /*unit*/) {}
  virtual void AddUnitRow(int /*unit*/) {}
  virtual void DeleteUnitRow(int /*unit*/) {}
  virtual void UpdateUnitCount() {}
  // A unit-ID change completed: the table goes to the unit's new row.
  virtual void GoToUnit(int /*unit*/) {}
};

}  // namespace portiva
