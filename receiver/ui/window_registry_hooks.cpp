#include "receiver/ui/window_registry_hooks.h"

#include "common/clock.h"
#include "common/widgets/devices_panel.h"
#include "receiver/panel/receiver_core.h"
#include "receiver/registry/moxar_devices.h"
#include "receiver/registry/unit_device_source.h"

namespace portiva {

void TWindowRegistryHooks::RebuildUnitSearchText(int unit) {
  sawUnits_ = true;
  portiva::RebuildUnitSearchText(core_.units(), core_.settings(), unit);
}

void TWindowRegistryHooks::AddUnitRow(int unit) {
  if (panel_) panel_->model().AddUnitRow(unit);
}

void TWindowRegistryHooks::DeleteUnitRow(int unit) {
  if (panel_) panel_->model().DeleteUnitRow(unit);
}

void TWindowRegistryHooks::LoadOtherSideFiles() {
  const bool created = LoadMoxarDevices(core_.dataDir(), core_.database(), core_.units(), core_.allDevices(),
                                        core_.settings(), core_.log(), *this, clock_.now());
  if (created && onMoxarUnitsCreated) onMoxarUnitsCreated();
}

}  // namespace portiva
