#pragma once
// The unit-ID changes waiting for a unit's first frame under its new ID: per new unit ID the old
// unit ID and the deadline after which the change no longer completes. Main thread only.

#include <QDateTime>

#include <optional>
#include <unordered_map>

namespace portiva {

class TPendingUnitIdChanges {
 public:
  void Set(int newUnit, int oldUnit, const QDateTime& deadline) { pending_[newUnit] = {oldUnit, deadline}; }

  // The old unit ID when one is recorded for the unit and now is before its deadline; it is then
  // cleared. Nothing (and nothing cleared) otherwise.
  std::optional<int> TakeIfDue(int newUnit, const QDateTime& now) {
    const auto it = pending_.find(newUnit);
    if (it == pending_.end() || it->second.oldUnit == 0 || !(now < it->second.deadline)) return std::nullopt;
    const int old = it->second.oldUnit;
    pending_.erase(it);
    return old;
  }

 private:
  struct Pending {
    int oldUnit = 0;  // 0 = none
    QDateTime deadline;
  };
  std::unordered_map<int, Pending> pending_;
};

}  // namespace portiva
