#pragma once
// TRegistryHooks: what the unit database asks of the rest of the receiver while it loads, adds
// and removes units (devices table, side files). Main thread only; borrowed by TUnitDatabase.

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

  // Start-up load, after the units and the old threshold file: the device information file
  // ("Resources/dvdata.dat": device type and name, SIM identifiers, route, thresholds).
  virtual void LoadDeviceInfo() {}
  // Then: the event-code replacement lines, a Moxar device list when present, the SMS whitelist,
  // the devices table moved to its first row and the unit count shown.
  virtual void LoadOtherSideFiles() {}
};

}  // namespace portiva
