/*
 * Searches units 1..kMaxUnitId one after another, either for a record holding an IMEI or account
 * or for a free ID. ReserveFreeUnit marks the ID it picks as reserved, so later searches treat
 * that ID as taken. AccountExists is the only search that also looks at unit 0.
 */
#include "receiver/registry/unit_search.h"

#include "common/frame_fields.h"
#include "common/unit_id_codec.h"

namespace portiva {

int FindUnitByImei(const TUnitTable& units, const QString& imei) {
  if (!IsImeiText(imei)) return -1;
  for (int unit = 1; unit <= kMaxUnitId; ++unit)
    if (units[unit].inUseOrReserved() && units[unit].imei == imei) return unit;
  // Free IDs are taken from the top down here, while ReserveFreeUnit takes them from the bottom
  // up.
  for (int unit = kMaxUnitId; unit >= 1; --unit)
    if (!units[unit].inUseOrReserved()) return unit;
  return -1;
}

TUnitSearchResult FindUnitByAccount(const TUnitTable& units, const QString& account) {
  if (!IsAccountText(account)) return {};
  for (int unit = 1; unit <= kMaxUnitId; ++unit)
    if (units[unit].inUseOrReserved() && units[unit].account == account) return {true, unit};
  if (account.size() != 4) return {};
  // "00A3" parses to 163; "0000" gives 0, which fails the unit >= 1 test below.
  const int unit = account.toInt(nullptr, 16);
  // The parsed unit is returned even when not found, either because it is below 1 or because it is
  // already taken.
  return {unit >= 1 && !units[unit].inUseOrReserved(), unit};
}

bool AccountExists(const TUnitTable& units, const QString& account) {
  for (int unit = 0; unit <= kMaxUnitId; ++unit)
    if (units[unit].inUse == 1 && units[unit].account == account) return true;
  return false;
}

QString ReserveFreeUnit(TUnitTable& units, const QString& imei, const QString& account) {
  for (int unit = 1; unit <= kMaxUnitId; ++unit) {
    TUnitStruct& u = units[unit];
    if (u.inUseOrReserved()) continue;
    // Setting reserved makes inUseOrReserved true, so the next call moves on to the next ID.
    u.reserved = 1;
    u.imei = imei;
    u.account = account;
    return UnitIdText(unit);
  }
  return QStringLiteral("FFFF");
}

}  // namespace portiva
