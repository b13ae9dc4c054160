#include "common/device_source.h"

namespace portiva {

bool MatchesFilter(const TDeviceSource& source, int unit, const QString& filter, Qt::CaseSensitivity cs) {
  return filter.isEmpty() || source.SearchText(unit).contains(filter, cs);
}

QStringList DeviceCsvLines(const TDeviceSource& source, const QString& filterText, const QDateTime& now) {
  const QString filter = filterText.trimmed();
  QStringList lines{DeviceCsvHeader()};
  for (int unit : source.PresentUnits()) {
    if (MatchesFilter(source, unit, filter, Qt::CaseSensitive)) lines << DeviceCsvLine(source.Row(unit), now);
  }
  return lines;
}

}  // namespace portiva
