/*
 * Builds the two presets. Receiver keeps the struct's defaults with the receiver titles. Viewer
 * takes the viewer titles and flips each of the five flags.
 */
#include "common/widgets/device_table_options.h"

#include "common/device_row.h"

namespace portiva {

TDeviceTableOptions TDeviceTableOptions::Receiver() {
  TDeviceTableOptions o;
  o.titles = DeviceColumnTitles(TDeviceTitles::Receiver);
  return o;
}

TDeviceTableOptions TDeviceTableOptions::Viewer() {
  TDeviceTableOptions o;
  o.titles = DeviceColumnTitles(TDeviceTitles::Viewer);
  o.accountUpperCase = false;
  o.badFirmwareMarking = false;
  o.caseSensitiveFilter = true;
  o.lockedForUnknownStatus = true;
  o.editableThresholds = false;
  return o;
}

}  // namespace portiva
