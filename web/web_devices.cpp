/*
 * TWebDevices holds the table copy, the bytes it was last built from, and a version that moves on
 * with each applied change or removal. Two caches depend on that version. One holds the sort keys
 * of one column for every unit; the other holds the ordered unit list for one sort, direction and
 * filter. Window and Csv both read the ordered list: Window pages it into JSON rows and Csv
 * exports all of it. Callers first turn a URL query into a TDeviceQuery with ParseQuery.
 */
#include "web/web_devices.h"

#include "common/device_row.h"
#include "common/unit_id_codec.h"

#include <QJsonArray>

namespace portiva {

namespace {

// An absent key keeps the default in `value` and succeeds. A present key must be an integer within
// [min, max]; for example, limit=1001 fails against kMaxLimit.
bool ReadInt(const QUrlQuery& query, const QString& key, int min, int max, int& value) {
  if (!query.hasQueryItem(key)) return true;
  bool ok = false;
  const int v = query.queryItemValue(key).toInt(&ok);
  if (!ok || v < min || v > max) return false;
  value = v;
  return true;
}

QJsonObject RowJson(const TDeviceRow& r, const QDateTime& now) {
  QJsonArray cells;
  QJsonArray copy;
  for (int column = 0; column < kDeviceColumnCount; ++column) {
    cells.append(DeviceCellText(r, column, now, false));
    copy.append(DeviceCopyText(r, column, now));
  }
  // Only the characters '0' to '4' count as a GSM level; any other byte is sent as an empty
  // string.
  const bool gsmKnown = r.gsmLevel >= '0' && r.gsmLevel <= '4';
  return {{QStringLiteral("unit"), r.unit},
          {QStringLiteral("id"), UnitIdText(r.unit)},
          {QStringLiteral("trouble"), r.troubleBits},
          {QStringLiteral("channel"), r.channel},
          {QStringLiteral("port"), r.port},
          {QStringLiteral("lockStatus"), r.lockStatus},
          {QStringLiteral("activeSim"), r.activeSim},
          {QStringLiteral("gsm"), gsmKnown ? QString(QLatin1Char(r.gsmLevel)) : QString()},
          {QStringLiteral("cells"), cells},
          {QStringLiteral("copy"), copy}};
}

}  // namespace

bool TWebDevices::Apply(const QByteArray& table) {
  // Identical bytes are not parsed again and keep the version, so a repeated table causes no push.
  // A table the copy ignores also leaves raw_ and the version unchanged.
  if (table == raw_) return false;
  if (table_.ApplyDeviceList(table) == TDeviceTableCopy::ApplyResult::Ignored) return false;
  raw_ = table;
  ++version_;
  return true;
}

bool TWebDevices::Remove(int unit) {
  if (!table_.IsPresent(unit)) return false;
  table_.Remove(unit);
  raw_.clear();  // the receiver's next table is news again, even if it is the one before
  ++version_;
  return true;
}

std::optional<TDeviceQuery> TWebDevices::ParseQuery(const QUrlQuery& query, QString& error) {
  TDeviceQuery q;
  int desc = 0;
  // The chain stops at the first bad field, so only that field's error is reported.
  if (!ReadInt(query, QStringLiteral("offset"), 0, 0x10000, q.offset)) error = QStringLiteral("bad offset");
  else if (!ReadInt(query, QStringLiteral("limit"), 0, kMaxLimit, q.limit)) error = QStringLiteral("bad limit");
  else if (!ReadInt(query, QStringLiteral("sort"), 0, kDeviceColumnCount - 1, q.sort)) error = QStringLiteral("bad sort");
  else if (!ReadInt(query, QStringLiteral("desc"), 0, 1, desc)) error = QStringLiteral("bad desc");
  if (!error.isEmpty()) return std::nullopt;
  q.descending = desc == 1;
  q.filter = query.queryItemValue(QStringLiteral("filter"), QUrl::FullyDecoded).trimmed();
  // The limit of 100 characters applies after trimming.
  if (q.filter.size() > 100) {
    error = QStringLiteral("filter too long");
    return std::nullopt;
  }
  return q;
}

const std::vector<int>& TWebDevices::Ordered(const TDeviceQuery& q, const QDateTime& now) {
  // The cache key holds no time, so a time-based column keeps the order of its first request until
  // the version, sort, direction or filter changes.
  if (ordered_.version == version_ && ordered_.sort == q.sort && ordered_.descending == q.descending &&
      ordered_.filter == q.filter) {
    return ordered_.units;
  }
  std::vector<int> units;
  // Column 0 is sorted directly; columns 1..kDeviceColumnCount-1 filter the cached keys and sort
  // those.
  if (q.sort <= 0 || q.sort >= kDeviceColumnCount) {
    for (int unit : table_.PresentUnits()) {
      if (MatchesFilter(table_, unit, q.filter, Qt::CaseSensitive)) units.push_back(unit);
    }
    SortDeviceUnits(units, table_, q.sort, q.descending, now, true);
  } else {
    TKeyedUnits keyed;
    for (const auto& entry : KeysOf(q.sort, now)) {
      if (MatchesFilter(table_, entry.second, q.filter, Qt::CaseSensitive)) keyed.push_back(entry);
    }
    SortKeyedUnits(keyed, q.descending);
    units.reserve(keyed.size());
    for (const auto& entry : keyed) units.push_back(entry.second);
  }
  ordered_ = {version_, q.sort, q.descending, q.filter, std::move(units)};
  return ordered_.units;
}

const TKeyedUnits& TWebDevices::KeysOf(int column, const QDateTime& now) {
  if (keys_.version != version_ || keys_.column != column) {
    keys_ = {version_, column, DeviceSortKeys(table_.PresentUnits(), table_, column, now, true)};
  }
  return keys_.units;
}

QJsonObject TWebDevices::Window(const TDeviceQuery& q, const QDateTime& now) {
  const std::vector<int>& units = Ordered(q, now);
  QJsonArray rows;
  // Example: 250 filtered units with offset 200 and limit 100 give end 250 and rows 200..249, and
  // an offset past the end gives no rows. The sum is taken in size_t.
  const size_t end = std::min(units.size(), size_t(q.offset) + size_t(q.limit));
  for (size_t i = size_t(q.offset); i < end; ++i) rows.append(RowJson(table_.Row(units[i]), now));
  return {{QStringLiteral("version"), version_},
          {QStringLiteral("total"), Total()},
          {QStringLiteral("filtered"), int(units.size())},
          {QStringLiteral("offset"), q.offset},
          {QStringLiteral("columns"), QJsonArray::fromStringList(DeviceColumnTitles(TDeviceTitles::Viewer))},
          {QStringLiteral("rows"), rows}};
}

QByteArray TWebDevices::Csv(const TDeviceQuery& q, const QDateTime& now) {
  // The export uses the same ordered list as the window but ignores offset and limit.
  return DeviceCsvFileBytes(DeviceCsvLines(table_, Ordered(q, now), now));
}

}  // namespace portiva
