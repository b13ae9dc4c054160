#pragma once
// TDeviceSource: where a devices table reads its units from (the receiver's unit records or the
// viewer's copy of them), and the CSV export over it. Main thread only; borrowed by the table.

#include "common/device_row.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace portiva {

class TDeviceSource {
 public:
  virtual ~TDeviceSource() = default;

  // The units present, in the order filtering and export walk them.
  virtual std::vector<int> PresentUnits() const = 0;
  virtual bool IsPresent(int unit) const = 0;
  virtual TDeviceRow Row(int unit) const = 0;
  // The prepared text the filter searches.
  virtual QString SearchText(int unit) const = 0;

  // Names of the unit's remembered commands, in order (the part before "=" of each entry).
  virtual QStringList CommandNames(int /*unit*/) const { return {}; }
  // Empties the unit's remembered commands.
  virtual void ClearCommands(int /*unit*/) {}
  // Stores the unit's comm-trouble threshold of `level` (1..3); false when the table is read-only.
  virtual bool SetThreshold(int /*unit*/, int /*level*/, qint32 /*minutes*/) { return false; }
};

// Whether the filter text occurs in the unit's search text (an empty filter matches every unit).
bool MatchesFilter(const TDeviceSource& source, int unit, const QString& filter, Qt::CaseSensitivity cs);

// Orders units as a title click on `column` does: column 0 (or any outside 1..16) by unit number,
// the others by their sort key, ties in ascending unit order either way.
void SortDeviceUnits(std::vector<int>& units, const TDeviceSource& source, int column, bool descending,
                     const QDateTime& now, bool lockedForUnknown);
// The same in two steps, for a caller that keeps the keys: the units with their sort keys of a column
// 1..16, then those put in the order of the title click.
using TKeyedUnits = std::vector<std::pair<QString, int>>;
TKeyedUnits DeviceSortKeys(const std::vector<int>& units, const TDeviceSource& source, int column, const QDateTime& now,
                           bool lockedForUnknown);
void SortKeyedUnits(TKeyedUnits& keyed, bool descending);

// The export file's lines: the header, then every present unit in walking order whose search text
// holds the trimmed `filterText` with letter case respected (all units when it is empty).
QStringList DeviceCsvLines(const TDeviceSource& source, const QString& filterText, const QDateTime& now);
// The header, then the lines of these units in this order.
QStringList DeviceCsvLines(const TDeviceSource& source, const std::vector<int>& units, const QDateTime& now);
// The export file's proposed name: "exp_AllDevices_<yyyy.MM.dd_hhmmss>.csv".
QString DeviceExportFileName(const QDateTime& now);
// The export file's bytes: the lines with CR LF after each, UTF-8.
QByteArray DeviceCsvFileBytes(const QStringList& lines);

}  // namespace portiva
