/*
 * Free functions over any TDeviceSource: search-text filtering, ordering units for a title click,
 * and the CSV export. Sorting pairs each unit with its column key, orders the pairs and writes the
 * units back. The export keeps the PresentUnits whose search text holds the trimmed filter, then
 * emits the header and one line per unit, which DeviceCsvFileBytes joins.
 */
#include "common/device_source.h"

#include <algorithm>
#include <functional>

namespace portiva {

bool MatchesFilter(const TDeviceSource& source, int unit, const QString& filter, Qt::CaseSensitivity cs) {
  return filter.isEmpty() || source.SearchText(unit).contains(filter, cs);
}

void SortDeviceUnits(std::vector<int>& units, const TDeviceSource& source, int column, bool descending,
                     const QDateTime& now, bool lockedForUnknown) {
  // Column 0 and out-of-range columns skip key building: units {7, 3, 12} sorted descending become
  // {12, 7, 3}.
  if (column <= 0 || column >= kDeviceColumnCount) {
    if (descending) {
      std::sort(units.begin(), units.end(), std::greater<int>());
    } else {
      std::sort(units.begin(), units.end());
    }
    return;
  }
  TKeyedUnits keyed = DeviceSortKeys(units, source, column, now, lockedForUnknown);
  SortKeyedUnits(keyed, descending);
  // keyed has exactly one entry per unit, so this overwrites units in place in the new order.
  for (size_t i = 0; i < keyed.size(); ++i) units[i] = keyed[i].second;
}

TKeyedUnits DeviceSortKeys(const std::vector<int>& units, const TDeviceSource& source, int column, const QDateTime& now,
                           bool lockedForUnknown) {
  TKeyedUnits keyed;
  keyed.reserve(units.size());
  for (int unit : units) keyed.emplace_back(DeviceSortKey(source.Row(unit), column, now, lockedForUnknown), unit);
  return keyed;
}

void SortKeyedUnits(TKeyedUnits& keyed, bool descending) {
  std::sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    const int c = a.first.compare(b.first);
    if (c != 0) return descending ? c > 0 : c < 0;
    // Equal keys fall back to ascending unit number even when descending, so std::sort, which is
    // not stable, still gives one repeatable order.
    return a.second < b.second;
  });
}

QStringList DeviceCsvLines(const TDeviceSource& source, const QString& filterText, const QDateTime& now) {
  const QString filter = filterText.trimmed();
  std::vector<int> units;
  for (int unit : source.PresentUnits()) {
    if (MatchesFilter(source, unit, filter, Qt::CaseSensitive)) units.push_back(unit);
  }
  return DeviceCsvLines(source, units, now);
}

QStringList DeviceCsvLines(const TDeviceSource& source, const std::vector<int>& units, const QDateTime& now) {
  QStringList lines{DeviceCsvHeader()};
  for (int unit : units) lines << DeviceCsvLine(source.Row(unit), now);
  return lines;
}

QString DeviceExportFileName(const QDateTime& now) {
  return QStringLiteral("exp_AllDevices_") + now.toString(QStringLiteral("yyyy.MM.dd_hhmmss")) + QStringLiteral(".csv");
}

QByteArray DeviceCsvFileBytes(const QStringList& lines) {
  // A line end also follows the last line, so a header and one unit give "H\r\nL\r\n".
  return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

}  // namespace portiva
