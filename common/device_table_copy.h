#pragma once
// TDeviceTableCopy: a link client's copy of the receiver's devices (CmdId 110), kept by the viewer and
// the web gateway: the records as received, a search text per unit and the sorted known-units list.
// Main thread only; a plain value.

#include "common/device_source.h"

#include <QByteArray>

#include <vector>

namespace portiva {

class TDeviceTableCopy : public TDeviceSource {
 public:
  enum class ApplyResult {
    Ignored,   // too short, or lengths that disagree: nothing changed
    Emptied,   // a list with no records emptied the table
    Replaced,  // the table now holds the list's units
  };

  TDeviceTableCopy();

  // ApplyDeviceList: replaces the table by a well-formed list; a list with n = 0 empties it.
  ApplyResult ApplyDeviceList(const QByteArray& data);
  // Empties the records and the known-units list.
  void Clear();
  // A local delete: the record is marked not present and the unit leaves the known-units list.
  void Remove(int unit);

  bool IsEmpty() const { return known_.empty(); }
  // The unit that holds exactly this account, or -1.
  int UnitWithAccount(const QString& account) const;

  // TDeviceSource
  std::vector<int> PresentUnits() const override { return known_; }
  int PresentCount() const { return int(known_.size()); }
  bool IsPresent(int unit) const override;
  TDeviceRow Row(int unit) const override;
  QString SearchText(int unit) const override;

 private:
  // RebuildViewerSearchText.
  void RebuildSearchText(int unit);

  std::vector<QByteArray> records_;  // indexed by unit; empty when never received
  std::vector<QString> searchTexts_;
  std::vector<int> known_;  // sorted, no duplicates
};

// One 163-byte record read into a table row (firmware text from the raw bytes, account as received).
TDeviceRow DeviceRowFromRecord(const QByteArray& record);

}  // namespace portiva
