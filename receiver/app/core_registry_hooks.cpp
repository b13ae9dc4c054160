#include "receiver/app/core_registry_hooks.h"

#include "receiver/panel/receiver_status.h"
#include "receiver/registry/all_devices.h"

namespace portiva {

void CoreRegistryHooks::RebuildUnitSearchText(int unit) {
  if (table) table->RebuildUnitSearchText(unit);
}

void CoreRegistryHooks::AddUnitRow(int unit) {
  if (table) table->AddUnitRow(unit);
  // The row is added before the unit joins AllDevices: count it already.
  status_.SetUnits(allDevices_.size() + (allDevices_.Contains(unit) ? 0 : 1));
}

void CoreRegistryHooks::DeleteUnitRow(int unit) {
  if (table) table->DeleteUnitRow(unit);
}

void CoreRegistryHooks::UpdateUnitCount() {
  status_.SetUnits(allDevices_.size());
  if (table) table->UpdateUnitCount();
}

void CoreRegistryHooks::GoToUnit(int unit) {
  if (table) table->GoToUnit(unit);
}

void CoreRegistryHooks::LoadDeviceInfo() {
  if (loadDeviceInfo) loadDeviceInfo();
  if (table) table->LoadDeviceInfo();
}

void CoreRegistryHooks::LoadOtherSideFiles() {
  if (loadCoreSideFiles) loadCoreSideFiles();
  if (table) table->LoadOtherSideFiles();
}

}  // namespace portiva
