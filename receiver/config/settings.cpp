/*
 * Keeps one lazily created settings object per process and moves default comm-trouble thresholds
 * together with the unit thresholds still equal to them. ResetSettings drops the object, so the
 * next GetSettings builds a fresh one.
 */
#include "receiver/config/settings.h"

#include <memory>
#include <stdexcept>

namespace portiva {
namespace {

std::unique_ptr<TSettings>& Instance() {
  static std::unique_ptr<TSettings> instance;
  return instance;
}

}  // namespace

void TSettings::ApplyDefaultThreshold(int level, qint32 newValue) {
  qint32* defaults[] = {&CommTrouble1, &CommTrouble2, &CommTrouble3};
  if (level < 1 || level > TUnitCommTroubleTable::kLevels) {
    throw std::runtime_error("Err in ApplyDefaultThreshold: level out of range");
  }
  qint32& current = *defaults[level - 1];
  for (int unit = 0; unit < TUnitCommTroubleTable::kUnits; ++unit) {
    qint32& threshold = UnitCommTrouble[static_cast<quint16>(unit)][level - 1];
    // Units are compared with the old default before it changes: moving from 15 to 30 sets a unit
    // at 15 to 30 and leaves a unit at 20 alone.
    if (threshold == current) threshold = newValue;
  }
  current = newValue;
}

TSettings& GetSettings() {
  auto& instance = Instance();
  if (!instance) instance = std::make_unique<TSettings>();
  return *instance;
}

void ResetSettings() { Instance().reset(); }

}  // namespace portiva
