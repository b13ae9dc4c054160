/*
 * Builds the gateway's JSON and text replies and turns a THttpReply into HTTP/1.1 response bytes.
 */
#include "web/http_reply.h"

#include <QJsonDocument>

namespace portiva {

THttpReply JsonReply(const QJsonObject& object, int status) {
  // A reply built here carries no extra headers.
  return {status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

THttpReply ErrorReply(int status, const QString& text) {
  return JsonReply({{QStringLiteral("error"), text}}, status);
}

THttpReply TextReply(const QByteArray& text, int status) { return {status, "text/plain; charset=utf-8", text, {}}; }

QByteArray HttpReasonPhrase(int status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // An unlisted code gets a generic phrase; for example, 302 gives the status line "HTTP/1.1 302
    // Status".
    default: return "Status";
  }
}

// The order is: status line, Content-Type only when set, Content-Length, two fixed headers, the
// reply's own headers, a blank line, then the body. Content-Length is the body's byte count and is
// always sent, so an empty body gives 0.
QByteArray HttpResponseBytes(const THttpReply& reply) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + HttpReasonPhrase(reply.status) + "\r\n";
  if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  out += "Referrer-Policy: no-referrer\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  out += reply.body;
  return out;
}

}  // namespace portiva
