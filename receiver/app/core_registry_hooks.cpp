#include "receiver/app/core_registry_hooks.h"

#include "receiver/panel/receiver_status.h"
#include "receiver/registry/all_devices.h"

namespace portiva {

void TCoreRegistryHooks::AddUnitRow(int unit) {
  emit unitRowAdded(unit);
  // The row is added before the unit joins AllDevices: count it already.
  status_.SetUnits(allDevices_.size() + (allDevices_.Contains(unit) ? 0 : 1));
}

void TCoreRegistryHooks::UpdateUnitCount() { status_.SetUnits(allDevices_.size()); }

}  // namespace portiva
