#pragma once
// Searches over the unit table by IMEI and account, and the reservation of a free unit ID.
// Plain functions on a borrowed table; main thread only, like the table.

#include "receiver/registry/unit_struct.h"

#include <QString>

namespace portiva {

// The first unit from 1 upward, in use or reserved, holding the IMEI; else the highest free unit
// ID (neither in use nor reserved). -1 when the IMEI is not 15 digits or nothing is free.
int FindUnitByImei(const TUnitTable& units, const QString& imei);

struct TUnitSearchResult {
  bool found = false;
  int unit = -1;
};

// The first unit from 1 upward, in use or reserved, holding the account -> found. Otherwise a
// 4-character account names the unit of that hexadecimal value, found when it is 1..FFFF and free.
// Not found, unit -1, when the account is not 4 or 8 hexadecimal digits.
TUnitSearchResult FindUnitByAccount(const TUnitTable& units, const QString& account);

// Whether any in-use unit, 0000 included, has the account.
bool AccountExists(const TUnitTable& units, const QString& account);

// Reserves the lowest free unit ID from 1 upward for the IMEI and account (in memory only; the
// reservation is never stored). Returns its ID as four upper-case hex digits, "FFFF" when none.
QString ReserveFreeUnit(TUnitTable& units, const QString& imei, const QString& account);

}  // namespace portiva
