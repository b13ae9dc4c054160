/*
 * Turns the receiver's data messages into the JSON objects sent on the gateway's live feed. The
 * station flag and three counters live in a TLiveState the caller keeps between calls. Because of
 * this, a message that updates one counter can resend all three values. The file also builds the
 * hello, link and devices objects and recognises a client's ping message.
 */
#include "web/live_json.h"

#include "common/viewer_message_format.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace portiva {

namespace {

// Counters arrive as decimal text; anything else keeps the value it had.
void ReadCounter(qint64& counter, const QByteArray& data) {
  bool ok = false;
  // Trimming lets "42\r\n" read as 42. Empty or non-numeric text fails toLongLong, so the old
  // value is kept.
  const qint64 value = data.trimmed().toLongLong(&ok);
  if (ok) counter = value;
}

}  // namespace

std::optional<QJsonObject> LiveJsonOf(TLiveState& state, int cmdId, const QByteArray& data) {
  switch (cmdId) {
    case viewer_msg::kLogSystem:
    case viewer_msg::kLogImportant:
    case viewer_msg::kLogErrors:
    case viewer_msg::kLogCommands: {
      QJsonArray lines;
      // Splitting "a\r\nb\r\n" yields "a", "b" and a trailing empty line, and all three are sent.
      // The kind value is the id's distance from kLogSystem, so kLogSystem itself gives 0.
      for (const QString& line : QString::fromUtf8(data).split(QStringLiteral("\r\n"))) lines.append(line);
      return QJsonObject{{QStringLiteral("type"), QStringLiteral("log")},
                         {QStringLiteral("kind"), cmdId - viewer_msg::kLogSystem},
                         {QStringLiteral("lines"), lines}};
    }
    case viewer_msg::kMsOnline:
      // "1" while the receiver's indicator blinks: the station does not answer.
      state.stationOnline = data == "0";
      return StationJson(state);
    case viewer_msg::kReceivedEvents:
      ReadCounter(state.received, data);
      return CountersJson(state);
    case viewer_msg::kSentCommands:
      ReadCounter(state.sent, data);
      return CountersJson(state);
    case viewer_msg::kPendingEvents:
      ReadCounter(state.pending, data);
      return CountersJson(state);
    // Any other message id answers nullopt, and nothing is pushed for it.
    default:
      return std::nullopt;
  }
}

QJsonObject HelloJson(const QString& user, const QString& appStarted) {
  return {{QStringLiteral("type"), QStringLiteral("hello")},
          {QStringLiteral("user"), user},
          {QStringLiteral("appStarted"), appStarted}};
}

QJsonObject CountersJson(const TLiveState& state) {
  return {{QStringLiteral("type"), QStringLiteral("counters")},
          {QStringLiteral("received"), state.received},
          {QStringLiteral("sent"), state.sent},
          {QStringLiteral("pending"), state.pending}};
}

QJsonObject StationJson(const TLiveState& state) {
  return {{QStringLiteral("type"), QStringLiteral("station")}, {QStringLiteral("online"), state.stationOnline}};
}

QJsonObject LinkJson(const QString& text, bool up) {
  return {{QStringLiteral("type"), QStringLiteral("link")}, {QStringLiteral("state"), text}, {QStringLiteral("up"), up}};
}

QJsonObject DevicesJson(qint64 version, int total) {
  return {{QStringLiteral("type"), QStringLiteral("devices")},
          {QStringLiteral("version"), version},
          {QStringLiteral("total"), total}};
}

// Invalid JSON, a non-object document, or a type other than "ping" answers false. Any other fields
// in the message are ignored.
bool IsPing(const QByteArray& message) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(message, &error);
  return error.error == QJsonParseError::NoError && doc.isObject() &&
         doc.object().value(QStringLiteral("type")).toString() == QLatin1String("ping");
}

}  // namespace portiva
