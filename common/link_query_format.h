#pragma once
// The request/answer messages of the link that a client asks and the receiver answers for the
// asking client alone: the event history (CmdId 111/112) and the receiver's status (113/114). Their
// data is UTF-8 JSON; each answer repeats the request's "id". Older receivers ignore the requests
// and older clients never send them. Pure functions; any thread.
//
// 111 {"id":n,"from":"ISO","to":"ISO","unit":"00AF","account":"..","code":"..",
//      "state":"all"|"pending"|"refused","limit":n}                         every field but id optional
// 112 {"id":n,"rows":[{"id":n,"received":"ISO","unit":"00AF"|"","account":"..","code":"E130",
//      "text":"CID=E130-01-003","state":"pending"|"delivered"|"refused","delivered":"ISO"|"",
//      "answer":"ACK"}],"more":bool}                                       newest first
// 114 {"id":n,"framesReceived":n,"eventsReceived":n,"commandsSent":n,"pending":n,
//      "oldestPendingSeconds":n,"stationOnline":bool,"viewers":n,"webClients":n,"journalBytes":n,
//      "unitsInUse":n}                                                      113 carries {"id":n}
// Times are local ISO 8601 without zone ("2026-03-05T14:07:09"), as the receiver's clock shows them.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace portiva {

inline constexpr int kHistoryMaxLimit = 1000;
inline constexpr int kHistoryDefaultLimit = 200;

struct THistoryQuery {
  qint64 id = 0;
  QDateTime from;  // received at or after; null: no bound
  QDateTime to;    // received before
  std::optional<int> unit;
  QString account;
  QString code;
  enum class State { All, Pending, Refused } state = State::All;
  int limit = kHistoryDefaultLimit;  // 1..kHistoryMaxLimit
};

struct THistoryRow {
  qint64 id = 0;
  QDateTime received;
  int unit = -1;  // -1: the receiver's own event
  QString account;
  QString code;
  QString text;
  QString state;  // "pending", "delivered", "refused"
  QDateTime delivered;
  QString answer;
};

struct THistoryAnswer {
  qint64 id = 0;
  std::vector<THistoryRow> rows;
  bool more = false;
};

struct TReceiverStatusReport {
  qint64 id = 0;
  qint64 framesReceived = 0;
  qint64 eventsReceived = 0;
  qint64 commandsSent = 0;
  qint64 pending = 0;
  qint64 oldestPendingSeconds = 0;  // 0 without pending events
  bool stationOnline = false;
  int viewers = 0;
  int webClients = 0;
  qint64 journalBytes = 0;
  int unitsInUse = 0;
};

QByteArray EncodeHistoryQuery(const THistoryQuery& query);
// nullopt for data that is no query (a field of the wrong kind, a limit outside 1..1000, a unit
// that is not 4 hex digits, a time that does not read).
std::optional<THistoryQuery> DecodeHistoryQuery(const QByteArray& data);

QByteArray EncodeHistoryAnswer(const THistoryAnswer& answer);
std::optional<THistoryAnswer> DecodeHistoryAnswer(const QByteArray& data);

QByteArray EncodeStatusRequest(qint64 id);
std::optional<qint64> DecodeStatusRequest(const QByteArray& data);
QByteArray EncodeStatusReport(const TReceiverStatusReport& report);
std::optional<TReceiverStatusReport> DecodeStatusReport(const QByteArray& data);

// The local ISO text of a time ("" for null), and back (null for "" or a text that does not read).
QString LinkTimeText(const QDateTime& time);
std::optional<QDateTime> LinkTimeOf(const QString& text);

}  // namespace portiva
