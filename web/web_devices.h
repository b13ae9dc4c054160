#pragma once
// TWebDevices: the gateway's one copy of the receiver's device table (CmdId 110, from whichever
// link brings it), with a version that changes when a different table arrives, and the windows of
// it that browsers page through: sorted and filtered as the viewer does, rows as JSON, CSV export.
// Main thread only; a plain value.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <vector>

#include "common/device_table_copy.h"

namespace portiva {

struct TDeviceQuery {
  int offset = 0;
  int limit = 100;
  int sort = 0;  // column 0..16
  bool descending = false;
  QString filter{};
};

class TWebDevices {
 public:
  static constexpr int kMaxLimit = 1000;

  // A table from the link: true when it differs from the one kept (the version moved on).
  bool Apply(const QByteArray& table);
  // A unit deleted from the console leaves the copy at once; true (the version moved) when it was there.
  bool Remove(int unit);
  qint64 Version() const { return version_; }
  int Total() const { return table_.PresentCount(); }
  const TDeviceTableCopy& Table() const { return table_; }

  // offset, limit, sort, desc, filter from a URL query; nullopt with `error` for a bad one.
  static std::optional<TDeviceQuery> ParseQuery(const QUrlQuery& query, QString& error);
  // {"version","total","filtered","offset","columns","rows"} of the query's window.
  QJsonObject Window(const TDeviceQuery& query, const QDateTime& now);
  // The export of the query's units (offset and limit ignored), as the windows write it.
  QByteArray Csv(const TDeviceQuery& query, const QDateTime& now);

 private:
  // The units of the query in their order; kept while version, sort and filter stay.
  const std::vector<int>& Ordered(const TDeviceQuery& query, const QDateTime& now);
  // Every unit with its sort key of a column 1..16; kept while the version stays, so that the other
  // direction and each filter of the column sort without reading the 65,535 rows again.
  const TKeyedUnits& KeysOf(int column, const QDateTime& now);

  TDeviceTableCopy table_;
  QByteArray raw_;
  qint64 version_ = 0;
  struct {
    qint64 version = -1;
    int sort = -1;
    bool descending = false;
    QString filter;
    std::vector<int> units;
  } ordered_;
  struct {
    qint64 version = -1;
    int column = -1;
    TKeyedUnits units;
  } keys_;
};

}  // namespace portiva
