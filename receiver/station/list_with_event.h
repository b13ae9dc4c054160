#pragma once
// TListWithEvent: the ordered queue of a monitoring-station protocol; tells its one subscriber the
// new count after every add, delete and clear. Main thread only; owns its entries.

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

namespace portiva {

template <typename T>
class TListWithEvent {
 public:
  using ChangeHandler = std::function<void(TListWithEvent& sender, int count)>;

  TListWithEvent() = default;
  TListWithEvent(const TListWithEvent&) = delete;
  TListWithEvent& operator=(const TListWithEvent&) = delete;

  void Add(std::unique_ptr<T> entry) {
    items_.push_back(std::move(entry));
    Changed();
  }
  // Frees the entry. Throws std::out_of_range("List index out of bounds (%d)") for a bad index.
  void Delete(int index) { Take(index); }
  // Removes the entry and hands it to the caller.
  std::unique_ptr<T> Take(int index) {
    CheckIndex(index);
    std::unique_ptr<T> entry = std::move(items_[index]);
    items_.erase(items_.begin() + index);
    Changed();
    return entry;
  }
  T& Get(int index) const {
    CheckIndex(index);
    return *items_[index];
  }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() {
    items_.clear();
    Changed();
  }

  ChangeHandler OnChange;

 private:
  void CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
      throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
    }
  }
  void Changed() {
    if (OnChange) OnChange(*this, Count());
  }

  std::deque<std::unique_ptr<T>> items_;
};

}  // namespace portiva
