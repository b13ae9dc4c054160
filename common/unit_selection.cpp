/*
 * Applies row clicks to a unit selection.
 */
#include "common/unit_selection.h"

#include <utility>

namespace portiva {

bool TUnitSelection::Click(int unit, bool ctrl, bool shift) {
  // Taken before the change, so a click that clears a selection still asks for a repaint.
  const bool wasSelected = !IsEmpty();
  if (ctrl) selList_.insert(unit);
  if (!ctrl && !shift) {
    selFirst_ = unit;
    selLast_ = -1;
    selList_.clear();
  }
  if (shift) {
    selLast_ = unit;
    if (selLast_ < selFirst_) std::swap(selFirst_, selLast_);
  }
  return wasSelected || !IsEmpty();
}

}  // namespace portiva
