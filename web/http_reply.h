#pragma once
// THttpReply: one HTTP response of the gateway, and its bytes on the wire (HTTP/1.1, a length, the
// headers every answer carries). Pure; any thread.

#include <QByteArray>
#include <QJsonObject>
#include <utility>
#include <vector>

namespace portiva {

struct THttpReply {
  int status = 200;
  QByteArray contentType;  // none for an empty body
  QByteArray body;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
};

THttpReply JsonReply(const QJsonObject& object, int status = 200);
// {"error": text} with the status.
THttpReply ErrorReply(int status, const QString& text);
THttpReply TextReply(const QByteArray& text, int status = 200);

QByteArray HttpReasonPhrase(int status);
QByteArray HttpResponseBytes(const THttpReply& reply);

}  // namespace portiva
