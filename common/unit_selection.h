#pragma once
// TUnitSelection: the units picked for commands in a devices table: a range of unit numbers
// (SelFirst..SelLast) and a list of single units (SelList). Plain value; main thread like its table.

#include <QSet>

namespace portiva {

class TUnitSelection {
 public:
  // A click on the row of `unit`: Ctrl adds the unit to the list; a plain click starts over with
  // the unit as the range's first end; Shift makes it the range's other end (the ends swapped when
  // it lies below the first). Answers whether the table needs repainting (something is or was selected).
  bool Click(int unit, bool ctrl, bool shift);

  bool IsUnitSelected(int unit) const {
    return (selFirst_ <= unit && unit <= selLast_) || selList_.contains(unit);
  }
  bool IsEmpty() const { return selLast_ == -1 && selList_.isEmpty(); }

  int SelFirst() const { return selFirst_; }
  int SelLast() const { return selLast_; }

 private:
  int selFirst_ = -1;
  int selLast_ = -1;  // -1: no range
  QSet<int> selList_;
};

}  // namespace portiva
