/*
 * Allocates the unit records once on the heap and answers queries about them with a range check.
 * For an ID outside 0..kMaxUnitId, each query gives false or an empty string instead of reading
 * past the array.
 */
#include "receiver/registry/unit_struct.h"

namespace portiva {

// make_unique of an array value-initialises it, so each record starts with its default member
// values.
TUnitTable::TUnitTable() : units_(std::make_unique<TUnitStruct[]>(kUnitCount)) {}

bool TUnitTable::InUse(int unit) const { return IsValidId(unit) && units_[unit].inUse == 1; }

bool TUnitTable::Reserved(int unit) const { return IsValidId(unit) && units_[unit].reserved == 1; }

bool TUnitTable::InUseOrReserved(int unit) const {
  return IsValidId(unit) && units_[unit].inUseOrReserved();
}

QString TUnitTable::Imei(int unit) const { return IsValidId(unit) ? units_[unit].imei : QString(); }

QString TUnitTable::Account(int unit) const {
  return IsValidId(unit) ? units_[unit].account : QString();
}

}  // namespace portiva
