/*
 * Keeps unit IDs in a sorted vector without duplicates, so lookups and removals use binary search.
 */
#include "receiver/registry/all_devices.h"

#include <algorithm>

namespace portiva {

void TAllDevices::Add(int unit) {
  // Loading adds in ascending order: appending is the common case.
  if (ids_.empty() || ids_.back() < unit) {
    ids_.push_back(unit);
    return;
  }
  const auto at = std::lower_bound(ids_.begin(), ids_.end(), unit);
  if (*at != unit) ids_.insert(at, unit);
}

void TAllDevices::Remove(int unit) {
  const auto at = std::lower_bound(ids_.begin(), ids_.end(), unit);
  if (at != ids_.end() && *at == unit) ids_.erase(at);
}

bool TAllDevices::Contains(int unit) const {
  return std::binary_search(ids_.begin(), ids_.end(), unit);
}

QString TAllDevices::Text(int unit) {
  return QStringLiteral("%1").arg(unit, 5, 10, QLatin1Char('0'));
}

QStringList TAllDevices::Texts() const {
  QStringList texts;
  texts.reserve(size());
  for (int unit : ids_) texts.append(Text(unit));
  return texts;
}

}  // namespace portiva
