/*
 * Relays the unit database's hooks. Search texts are always rebuilt in the core's unit table,
 * while row changes and navigation reach the devices grid only once a panel is set; before that
 * they are dropped.
 */
#include "receiver/ui/window_registry_hooks.h"

#include "common/widgets/devices_panel.h"
#include "receiver/app/receiver_core.h"
#include "receiver/registry/unit_device_source.h"

namespace portiva {

void TWindowRegistryHooks::RebuildUnitSearchText(int unit) {
  // Marks that the load asked for search texts, which SawUnits reports.
  sawUnits_ = true;
  portiva::RebuildUnitSearchText(core_.units(), core_.settings(), unit);
}

void TWindowRegistryHooks::AddUnitRow(int unit) {
  if (panel_) panel_->model().AddUnitRow(unit);
}

void TWindowRegistryHooks::DeleteUnitRow(int unit) {
  if (panel_) panel_->model().DeleteUnitRow(unit);
}

void TWindowRegistryHooks::GoToUnit(int unit) {
  if (panel_) panel_->GoToUnit(unit);
}

}  // namespace portiva
