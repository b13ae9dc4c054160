/*
 * Encodes and decodes the history and status messages as compact JSON objects. Decoding a query is
 * strict: every field is checked for its kind and length, and any mismatch rejects the whole
 * query. Decoding answers and status reports is lenient: a missing or mistyped field takes
 * QJsonValue's default conversion (0, false, empty text, a null time, unit -1). All times pass
 * through LinkTimeText and LinkTimeOf, so both sides exchange whole seconds of local wall time.
 */
#include "common/link_query_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "common/unit_id_codec.h"

namespace portiva {

namespace {

constexpr int kMaxTextChars = 64;  // account and code of a query

QByteArray Compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

std::optional<QJsonObject> ObjectOf(const QByteArray& data) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// An integer field (absent: `fallback`); nullopt when present but no whole number.
std::optional<qint64> IntField(const QJsonObject& o, const char* key, qint64 fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return fallback;
  // JSON numbers are doubles. toInteger gives 0 for a non-integral value, so 3.0 reads as 3, while
  // 3.5 (0 != 3.5) and "3" (not a double) give nullopt.
  if (!v.isDouble() || v.toDouble() != double(v.toInteger())) return std::nullopt;
  return v.toInteger();
}

// A text field (absent: empty); nullopt when present but no text or longer than `max`.
std::optional<QString> TextField(const QJsonObject& o, const char* key, int max = 1 << 20) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return QString();
  // The length is counted in UTF-16 code units.
  if (!v.isString() || v.toString().size() > max) return std::nullopt;
  return v.toString();
}

const char* StateText(THistoryQuery::State state) {
  switch (state) {
    case THistoryQuery::State::Pending: return "pending";
    case THistoryQuery::State::Refused: return "refused";
    case THistoryQuery::State::All: break;
  }
  return "all";
}

}  // namespace

QString LinkTimeText(const QDateTime& time) {
  // A null time gives an empty text, which LinkTimeOf turns back into nullopt.
  return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

std::optional<QDateTime> LinkTimeOf(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QDateTime t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  // A zone written by the browser is dropped (the journal keeps the receiver's local wall time), and
  // so are fractions of a second (the journal keeps whole seconds).
  const QTime time = t.time();
  // For example, "2026-03-05T14:07:09.500+01:00" becomes 14:07:09 local on that date: the offset
  // and the 500 ms are both dropped.
  return QDateTime(t.date(), QTime(time.hour(), time.minute(), time.second()));
}

QByteArray EncodeHistoryQuery(const THistoryQuery& q) {
  // id, limit and state are always written; the other fields only when set, so absent fields
  // decode back to their defaults.
  QJsonObject o{{QStringLiteral("id"), q.id}, {QStringLiteral("limit"), q.limit},
                {QStringLiteral("state"), QLatin1String(StateText(q.state))}};
  if (q.from.isValid()) o.insert(QStringLiteral("from"), LinkTimeText(q.from));
  if (q.to.isValid()) o.insert(QStringLiteral("to"), LinkTimeText(q.to));
  if (q.unit) o.insert(QStringLiteral("unit"), UnitIdText(*q.unit));
  if (!q.account.isEmpty()) o.insert(QStringLiteral("account"), q.account);
  if (!q.code.isEmpty()) o.insert(QStringLiteral("code"), q.code);
  return Compact(o);
}

std::optional<THistoryQuery> DecodeHistoryQuery(const QByteArray& data) {
  const std::optional<QJsonObject> o = ObjectOf(data);
  if (!o) return std::nullopt;
  THistoryQuery q;
  // Every field is read first and checked together. Absent fields take their fallbacks: id 0,
  // limit kHistoryDefaultLimit, and empty texts.
  const auto id = IntField(*o, "id", 0);
  const auto limit = IntField(*o, "limit", kHistoryDefaultLimit);
  const auto from = TextField(*o, "from", kMaxTextChars);
  const auto to = TextField(*o, "to", kMaxTextChars);
  // At most 4 characters here; the pattern below then requires exactly four hex digits.
  const auto unit = TextField(*o, "unit", 4);
  const auto account = TextField(*o, "account", kMaxTextChars);
  const auto code = TextField(*o, "code", kMaxTextChars);
  const auto state = TextField(*o, "state", kMaxTextChars);
  if (!id || !limit || !from || !to || !unit || !account || !code || !state) return std::nullopt;
  // A limit of 0 or 1001 rejects the query; 1 and 1000 pass.
  if (*limit < 1 || *limit > kHistoryMaxLimit) return std::nullopt;
  q.id = *id;
  q.limit = int(*limit);
  if (!from->isEmpty()) {
    const auto t = LinkTimeOf(*from);
    if (!t) return std::nullopt;
    q.from = *t;
  }
  if (!to->isEmpty()) {
    const auto t = LinkTimeOf(*to);
    if (!t) return std::nullopt;
    q.to = *t;
  }
  if (!unit->isEmpty()) {
    // Four hexadecimal digits, nothing else (no sign, no blank).
    static const QRegularExpression kUnit(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    if (!kUnit.match(*unit).hasMatch()) return std::nullopt;
    // For example, "00AF" gives 175; the pattern already guarantees the conversion succeeds.
    q.unit = unit->toInt(nullptr, 16);
  }
  // Trimming comes after the length check, so the 64-character limit applies to the untrimmed
  // text.
  q.account = account->trimmed();
  q.code = code->trimmed();
  // Both an empty state and "all" mean All. The comparison is case-sensitive, so "All" rejects the
  // query.
  if (state->isEmpty() || *state == QLatin1String("all")) q.state = THistoryQuery::State::All;
  else if (*state == QLatin1String("pending")) q.state = THistoryQuery::State::Pending;
  else if (*state == QLatin1String("refused")) q.state = THistoryQuery::State::Refused;
  else return std::nullopt;
  return q;
}

QByteArray EncodeHistoryAnswer(const THistoryAnswer& a) {
  QJsonArray rows;
  for (const THistoryRow& r : a.rows) {
    rows.append(QJsonObject{{QStringLiteral("id"), r.id},
                            {QStringLiteral("received"), LinkTimeText(r.received)},
                            {QStringLiteral("unit"), r.unit < 0 ? QString() : UnitIdText(r.unit)},
                            {QStringLiteral("account"), r.account},
                            {QStringLiteral("code"), r.code},
                            {QStringLiteral("text"), r.text},
                            {QStringLiteral("state"), r.state},
                            {QStringLiteral("delivered"), LinkTimeText(r.delivered)},
                            {QStringLiteral("answer"), r.answer}});
  }
  return Compact({{QStringLiteral("id"), a.id}, {QStringLiteral("rows"), rows}, {QStringLiteral("more"), a.more}});
}

std::optional<THistoryAnswer> DecodeHistoryAnswer(const QByteArray& data) {
  const std::optional<QJsonObject> o = ObjectOf(data);
  // Only a "rows" array is required; a row that is not an object becomes an empty object and
  // decodes to default values.
  if (!o || !o->value(QStringLiteral("rows")).isArray()) return std::nullopt;
  THistoryAnswer a;
  a.id = o->value(QStringLiteral("id")).toInteger();
  a.more = o->value(QStringLiteral("more")).toBool();
  for (const QJsonValue& v : o->value(QStringLiteral("rows")).toArray()) {
    const QJsonObject r = v.toObject();
    THistoryRow row;
    row.id = r.value(QStringLiteral("id")).toInteger();
    // An empty or unreadable time gives a null QDateTime rather than failing the row.
    row.received = LinkTimeOf(r.value(QStringLiteral("received")).toString()).value_or(QDateTime());
    bool ok = false;
    // An empty or non-hex unit text fails toInt, so ok is false and the row gets -1.
    const int unit = r.value(QStringLiteral("unit")).toString().toInt(&ok, 16);
    row.unit = ok ? unit : -1;
    row.account = r.value(QStringLiteral("account")).toString();
    row.code = r.value(QStringLiteral("code")).toString();
    row.text = r.value(QStringLiteral("text")).toString();
    row.state = r.value(QStringLiteral("state")).toString();
    row.delivered = LinkTimeOf(r.value(QStringLiteral("delivered")).toString()).value_or(QDateTime());
    row.answer = r.value(QStringLiteral("answer")).toString();
    a.rows.push_back(std::move(row));
  }
  return a;
}

QByteArray EncodeStatusRequest(qint64 id) { return Compact({{QStringLiteral("id"), id}}); }

std::optional<qint64> DecodeStatusRequest(const QByteArray& data) {
  // An empty body reads as a request with id 0 rather than as a failure.
  if (data.isEmpty()) return 0;
  const std::optional<QJsonObject> o = ObjectOf(data);
  if (!o) return std::nullopt;
  return IntField(*o, "id", 0);
}

QByteArray EncodeStatusReport(const TReceiverStatusReport& r) {
  return Compact({{QStringLiteral("id"), r.id},
                  {QStringLiteral("framesReceived"), r.framesReceived},
                  {QStringLiteral("eventsReceived"), r.eventsReceived},
                  {QStringLiteral("commandsSent"), r.commandsSent},
                  {QStringLiteral("pending"), r.pending},
                  {QStringLiteral("oldestPendingSeconds"), r.oldestPendingSeconds},
                  {QStringLiteral("stationOnline"), r.stationOnline},
                  {QStringLiteral("viewers"), r.viewers},
                  {QStringLiteral("webClients"), r.webClients},
                  {QStringLiteral("journalBytes"), r.journalBytes},
                  {QStringLiteral("unitsInUse"), r.unitsInUse}});
}

std::optional<TReceiverStatusReport> DecodeStatusReport(const QByteArray& data) {
  const std::optional<QJsonObject> o = ObjectOf(data);
  if (!o) return std::nullopt;
  // toInteger gives 0 for an absent or non-integral field, so only data that is not a JSON object
  // fails.
  const auto n = [&o](const char* key) { return o->value(QLatin1String(key)).toInteger(); };
  TReceiverStatusReport r;
  r.id = n("id");
  r.framesReceived = n("framesReceived");
  r.eventsReceived = n("eventsReceived");
  r.commandsSent = n("commandsSent");
  r.pending = n("pending");
  r.oldestPendingSeconds = n("oldestPendingSeconds");
  r.stationOnline = o->value(QStringLiteral("stationOnline")).toBool();
  // Counts that are sent as JSON numbers are narrowed to int here.
  r.viewers = int(n("viewers"));
  r.webClients = int(n("webClients"));
  r.journalBytes = n("journalBytes");
  r.unitsInUse = int(n("unitsInUse"));
  return r;
}

}  // namespace portiva
