/*
 * Keeps browser sessions in a map keyed by their random cookie secret and generates each session's
 * id, secret and token. Find looks a session up by its cookie value and stamps its last use.
 * FindById and Remove scan by the public id. UnusedSince reports stale ids without erasing them.
 */
#include "web/web_sessions.h"

#include <QRandomGenerator>

namespace portiva {

namespace {

QByteArray RandomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  // Fills whole 32-bit words from the system generator, so 32 bytes take 8 words and 24 bytes take
  // 6.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
  return bytes;
}

QByteArray RandomText(int bytes) {
  // Without padding, 32 bytes encode to 43 characters and 24 bytes to 32.
  return RandomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString RandomId() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  for (int i = 0; i < TWebSessions::kIdChars; ++i) {
    // The size minus one leaves out the terminating null, so indexes run from 0 to 35 over the 36
    // characters.
    id += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof(kChars) - 1))]);
  }
  return id;
}

}  // namespace

TWebSession& TWebSessions::Create(const QString& user, const QString& address, const QDateTime& now) {
  TWebSession session{RandomId(), RandomText(32), RandomText(24), user, address, now};
  while (FindById(session.id)) session.id = RandomId();
  // Copies the key before the session is moved into the map. A colliding secret would replace the
  // older entry.
  const QByteArray key = session.secret;
  return sessions_.insert_or_assign(key, std::move(session)).first->second;
}

TWebSession* TWebSessions::Find(QByteArrayView secret, const QDateTime& now) {
  if (secret.isEmpty()) return nullptr;
  const auto it = sessions_.find(secret.toByteArray());
  if (it == sessions_.end()) return nullptr;
  it->second.lastUsed = now;
  return &it->second;
}

TWebSession* TWebSessions::FindById(const QString& id) {
  for (auto& [secret, session] : sessions_) {
    if (session.id == id) return &session;
  }
  return nullptr;
}

void TWebSessions::Remove(const QString& id) {
  std::erase_if(sessions_, [&id](const auto& item) { return item.second.id == id; });
}

std::vector<QString> TWebSessions::UnusedSince(const QDateTime& limit) const {
  std::vector<QString> ids;
  for (const auto& [secret, session] : sessions_) {
    // The comparison is strict, so a session last used exactly at `limit` is kept.
    if (session.lastUsed < limit) ids.push_back(session.id);
  }
  return ids;
}

bool TWebSessions::TokenMatches(const TWebSession& session, QByteArrayView shown) {
  // A length mismatch returns early. An empty value never matches.
  if (shown.size() != session.token.size() || shown.isEmpty()) return false;
  unsigned char diff = 0;
  // ORs every byte difference without an early exit, so the time taken does not depend on where
  // the first mismatch is.
  for (qsizetype i = 0; i < shown.size(); ++i) diff |= static_cast<unsigned char>(shown[i] ^ session.token[i]);
  return diff == 0;
}

QByteArray TWebSessions::CookieValue(QByteArrayView cookieHeader) {
  const QByteArray name = QByteArray(kCookieName) + '=';
  for (const QByteArray& part : cookieHeader.toByteArray().split(';')) {
    const QByteArray pair = part.trimmed();
    // The name includes '=', so "portiva_sessionX=1" does not match. The first match wins: "a=1;
    // portiva_session=xyz" gives "xyz".
    if (pair.startsWith(name)) return pair.mid(name.size());
  }
  return {};
}

}  // namespace portiva
