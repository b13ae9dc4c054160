/*
 * Lists the units of the device list whose raw firmware is one of two flagged versions, one
 * numbered line per unit.
 */
#include "receiver/registry/firmware_watch.h"

#include "common/unit_id_codec.h"

namespace portiva {

bool IsBadFirmware(QByteArrayView raw) {
  return raw == QByteArrayView("\x01\x04\x02", 3) || raw == QByteArrayView("\x01\x05\x0C", 3);
}

QStringList FirmwareWatchLines(const TUnitTable& units, const TAllDevices& allDevices) {
  QStringList lines;
  for (const int unit : allDevices) {
    if (!TUnitTable::IsValidId(unit) || !IsBadFirmware(units[unit].firmwareRaw)) continue;
    // Numbering uses lines.size() + 1, so only listed units count and there are no gaps.
    lines << QStringLiteral("%1. [Unit %2][Account %3] - [fw: %4]")
                 .arg(QString::number(lines.size() + 1), UnitIdText(unit), units[unit].account,
                      units[unit].firmwareText);
  }
  return lines;
}

}  // namespace portiva
