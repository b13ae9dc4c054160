#include "receiver/app/core_registry_hooks.h"

#include "receiver/panel/receiver_status.h"
#include "receiver/registry/all_devices.h"

namespace portiva {

void TCoreRegistryHooks::RebuildUnitSearchText(int unit) {
  if (table) table->RebuildUnitSearchText(unit);
}

void TCoreRegistryHooks::AddUnitRow(int unit) {
  if (table) table->AddUnitRow(unit);
  // The row is added before the unit joins AllDevices: count it already.
  status_.SetUnits(allDevices_.size() + (allDevices_.Contains(unit) ? 0 : 1));
}

void TCoreRegistryHooks::DeleteUnitRow(int unit) {
  if (table) table->DeleteUnitRow(unit);
}

void TCoreRegistryHooks::UpdateUnitCount() {
  status_.SetUnits(allDevices_.size());
  if (table) table->UpdateUnitCount();
}

void TCoreRegistryHooks::GoToUnit(int unit) {
  if (table) table->GoToUnit(unit);
}

void TCoreRegistryHooks::LoadDeviceInfo() {
  if (loadDeviceInfo) loadDeviceInfo();
  if (table) table->LoadDeviceInfo();
}

void TCoreRegistryHooks::LoadOtherSideFiles() {
  if (loadCoreSideFiles) loadCoreSideFiles();
  if (table) table->LoadOtherSideFiles();
}

}  // namespace portiva
