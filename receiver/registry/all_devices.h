#pragma once
// TAllDevices: the unit IDs in use, ascending and without duplicates; the order in which periodic
// work walks the units. Main thread only; owned by whoever owns the unit table.
//
// IDs are kept as numbers, not as "%.5d" texts: fixed-width decimal text sorts exactly like the
// number, so the order is the same, and walkers get the ID without parsing text back.

#include <QString>
#include <QStringList>

#include <vector>

namespace portiva {

class TAllDevices {
 public:
  using const_iterator = std::vector<int>::const_iterator;

  void Add(int unit);     // no effect when already listed
  void Remove(int unit);  // no effect when not listed
  void Clear() { ids_.clear(); }
  bool Contains(int unit) const;

  int size() const { return int(ids_.size()); }
  bool isEmpty() const { return ids_.empty(); }
  int at(int index) const { return ids_[size_t(index)]; }
  const_iterator begin() const { return ids_.begin(); }
  const_iterator end() const { return ids_.end(); }

  // The entry as it is shown and exported: five decimal digits ("%.5d"; 0x00AB gives "00171").
  static QString Text(int unit);
  QStringList Texts() const;

 private:
  std::vector<int> ids_;
};

}  // namespace portiva
