#pragma once
// TWebSessions: the browser sessions of the gateway: a secret cookie value, a token that every
// state-changing request and the live socket must show, the user, and the short public id that names
// the session's link ("webAPI-~<id>", or "webAPI-<id>" when it brings the device table). Pure
// bookkeeping (the caller passes the time); main thread only.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <map>
#include <vector>

namespace portiva {

struct TWebSession {
  QString id;         // 12 lower-case letters and digits: public, in the receiver's logs
  QByteArray secret;  // the cookie value: 256 random bits, base64url
  QByteArray token;   // X-Portiva-Token: 192 random bits, base64url
  QString user;
  QString address;    // the browser's address at login
  QDateTime lastUsed;
};

class TWebSessions {
 public:
  static constexpr int kIdChars = 12;  // "webAPI-~" + id fits the link's 20-byte names
  static constexpr char kCookieName[] = "portiva_session";

  TWebSession& Create(const QString& user, const QString& address, const QDateTime& now);
  // The session of a cookie value, its last use moved to now; nullptr when there is none.
  TWebSession* Find(QByteArrayView secret, const QDateTime& now);
  TWebSession* FindById(const QString& id);
  void Remove(const QString& id);
  // Ids of the sessions unused since before `limit`.
  std::vector<QString> UnusedSince(const QDateTime& limit) const;
  int Count() const { return int(sessions_.size()); }

  // Whether `shown` is the session's token, compared in constant time.
  static bool TokenMatches(const TWebSession& session, QByteArrayView shown);
  // The portiva_session value of a Cookie header, empty when absent.
  static QByteArray CookieValue(QByteArrayView cookieHeader);

 private:
  std::map<QByteArray, TWebSession> sessions_;  // by secret
};

}  // namespace portiva
