#pragma once
// TDeviceTableOptions: how one program's devices table differs from the other's (titles, account
// case, firmware marking, filter case, editing). Plain value.

#include <QStringList>

#include <array>

namespace portiva {

struct TDeviceTableOptions {
  QStringList titles;                 // the 17 column titles
  bool accountUpperCase = true;       // the receiver shows accounts upper-cased; the viewer as received
  bool badFirmwareMarking = true;     // red firmware cell for listed versions
  bool caseSensitiveFilter = false;   // the viewer's filter respects letter case
  bool lockedForUnknownStatus = false;  // sort key "Locked" for every lock status but 1
  bool editableThresholds = true;     // Comm Tr. 1..3 can be edited

  static TDeviceTableOptions Receiver();
  static TDeviceTableOptions Viewer();
};

// Column widths in pixels, in column order.
inline constexpr std::array<int, 17> kDeviceColumnWidths{40, 85, 135, 115, 95, 115, 100, 70, 29,
                                                         60, 60, 60, 29, 120, 170, 170, 80};

}  // namespace portiva
