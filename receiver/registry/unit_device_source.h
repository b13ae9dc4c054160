#pragma once
// TUnitDeviceSource: the receiver's unit records (and their comm-trouble thresholds) as the rows
// of the devices table, and the unit's search text made from them. Main thread only; borrows the
// unit table and the settings, which must outlive it.

#include "common/device_source.h"
#include "receiver/config/settings.h"
#include "receiver/registry/unit_struct.h"

#include <QByteArrayView>

#include <functional>

namespace portiva {

// Whether raw firmware bytes are a version that must be replaced (drawn in red).
using BadFirmwareCheck = std::function<bool(QByteArrayView raw)>;

// The row the devices table shows for one unit record.
TDeviceRow UnitDeviceRow(int unit, const TUnitStruct& record, const TUnitCommTroubleTable::Levels& thresholds,
                         const BadFirmwareCheck& isBadFirmware = {});

// RebuildUnitSearchText: the unit's search text, made again from its record.
void RebuildUnitSearchText(TUnitTable& units, const TSettings& settings, int unit);

class TUnitDeviceSource : public TDeviceSource {
 public:
  TUnitDeviceSource(TUnitTable& units, TSettings& settings, BadFirmwareCheck isBadFirmware = {})
      : units_(units), settings_(settings), isBadFirmware_(std::move(isBadFirmware)) {}

  std::vector<int> PresentUnits() const override;  // units 0..65535 in use
  bool IsPresent(int unit) const override { return units_.InUse(unit); }
  TDeviceRow Row(int unit) const override;
  QString SearchText(int unit) const override;
  QStringList CommandNames(int unit) const override;
  void ClearCommands(int unit) override;
  // The unit's threshold in UnitCommTrouble; levels outside 1..3 are refused.
  bool SetThreshold(int unit, int level, qint32 minutes) override;

 private:
  TUnitTable& units_;
  TSettings& settings_;
  BadFirmwareCheck isBadFirmware_;
};

}  // namespace portiva
