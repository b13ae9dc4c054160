/*
 * Presents records of the unit table as rows of the devices table. UnitDeviceRow copies one
 * record's fields and its three comm-trouble thresholds from the settings, and the source's
 * methods look up the table and the settings by the same unit ID. RebuildUnitSearchText stores the
 * search text made from such a row back into the record. SearchText only reads that stored text,
 * so a change to a record reaches the filter only after a rebuild. Row and SearchText do not check
 * the ID; the other methods give empty, false or nothing for an ID outside 0..65535.
 */
#include "receiver/registry/unit_device_source.h"

namespace portiva {

TDeviceRow UnitDeviceRow(int unit, const TUnitStruct& u, const TUnitCommTroubleTable::Levels& thresholds,
                         const BadFirmwareCheck& isBadFirmware) {
  TDeviceRow r;
  r.unit = unit;
  r.troubleBits = u.troubleBits;
  r.channel = u.channel;
  r.address = u.address;
  r.port = u.port;
  r.lastTestTime = u.lastTestTime;
  r.firstMessageTime = u.firstMessageTime;
  r.imei = u.imei;
  r.firmwareRaw = u.firmwareRaw;
  r.firmwareText = u.firmwareText;
  // An empty check marks no firmware as bad, so the callable is tested before it is called.
  r.badFirmware = isBadFirmware && isBadFirmware(u.firmwareRaw);
  r.account = u.account;
  r.gsmLevel = u.gsmLevel;
  r.thresholds = {thresholds[0], thresholds[1], thresholds[2]};
  // Only the number of queued commands goes into the row; their names come from CommandNames.
  r.commandCount = int(u.commandBuffer.size());
  r.deviceType = u.deviceType;
  r.deviceName = u.deviceName;
  r.iccid1 = u.iccid1;
  r.iccid2 = u.iccid2;
  r.activeSim = u.activeSim;
  r.lockStatus = u.configLockStatus;
  return r;
}

void RebuildUnitSearchText(TUnitTable& units, const TSettings& settings, int unit) {
  if (!TUnitTable::IsValidId(unit)) return;
  // No firmware check is passed here, so badFirmware in this row is always false.
  units[unit].searchText = DeviceSearchText(UnitDeviceRow(unit, units[unit], settings.UnitCommTrouble[quint16(unit)]));
}

std::vector<int> TUnitDeviceSource::PresentUnits() const {
  std::vector<int> present;
  for (int unit = 0; unit < TUnitTable::size(); ++unit) {
    // Only inUse == 1 counts, so units that are merely reserved are left out.
    if (units_[unit].inUse == 1) present.push_back(unit);
  }
  return present;
}

TDeviceRow TUnitDeviceSource::Row(int unit) const {
  return UnitDeviceRow(unit, units_[unit], settings_.UnitCommTrouble[quint16(unit)], isBadFirmware_);
}

QString TUnitDeviceSource::SearchText(int unit) const { return units_[unit].searchText; }

QStringList TUnitDeviceSource::CommandNames(int unit) const {
  QStringList names;
  if (!TUnitTable::IsValidId(unit)) return names;
  // Keeps the part before the first '=', so "reboot=..." gives "reboot"; an entry without '=' is
  // kept whole.
  for (const QString& entry : units_[unit].commandBuffer) names << entry.section(QLatin1Char('='), 0, 0);
  return names;
}

void TUnitDeviceSource::ClearCommands(int unit) {
  if (TUnitTable::IsValidId(unit)) units_[unit].commandBuffer.clear();
}

bool TUnitDeviceSource::SetThreshold(int unit, int level, qint32 minutes) {
  if (!TUnitTable::IsValidId(unit) || level < 1 || level > 3) return false;
  // Level 1..3 maps to index 0..2, so level 2 writes the second threshold.
  settings_.UnitCommTrouble[quint16(unit)][size_t(level - 1)] = minutes;
  return true;
}

}  // namespace portiva
