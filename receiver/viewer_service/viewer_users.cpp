/*
 * Reads, checks and writes the viewer users file and answers login checks against it. Load and
 * Problems share ParseUserLine, so a line Load skips is the line Problems reports. Find returns
 * the first case-insensitive match, so a later repeat of a login is flagged as never used.
 * CheckViewerLogin reloads the file on every check, so a save from the dialog counts from the next
 * login on.
 */
#include "receiver/viewer_service/viewer_users.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "common/file_utils.h"
#include "receiver/viewer_service/password_hash.h"

namespace portiva {

namespace {

// One line of the file; nothing when its first "=" is missing or in the first position.
std::optional<TViewerUsers::Entry> ParseUserLine(QByteArray line) {
  // Save ends lines with CRLF and Load splits on '\n', so the CR must not stay in the secret:
  // "ann=x\r" gives login "ann", secret "x".
  if (line.endsWith('\r')) line.chop(1);
  const qsizetype equals = line.indexOf('=');
  // indexOf gives -1 without "=" and 0 for an empty login; both are refused, so "pw" and "=pw" are
  // no entries.
  if (equals < 1) return std::nullopt;
  // Only the first "=" splits, so a value may hold "=": "a=b=c" gives login "a", secret "b=c".
  return TViewerUsers::Entry{QString::fromUtf8(line.first(equals)), QString::fromUtf8(line.sliced(equals + 1))};
}

}  // namespace

TViewerUsers TViewerUsers::Load(const QString& fileName) {
  TViewerUsers users;
  for (const QByteArray& line : ReadFileToString(fileName).split('\n')) {
    if (auto entry = ParseUserLine(line)) users.entries_.push_back(std::move(*entry));
  }
  return users;
}

LineProblems TViewerUsers::Problems(const QByteArray& bytes) {
  LineProblems problems;
  TViewerUsers seen;
  const QList<QByteArray> lines = bytes.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const auto entry = ParseUserLine(lines[i]);
    if (!entry) {
      // Blank lines, such as the empty piece after a final newline, are not reported; line numbers
      // count from 1.
      if (!lines[i].trimmed().isEmpty()) problems.push_back({i + 1, QStringLiteral("not a login=password line")});
    } else if (seen.Find(entry->login)) {
      problems.push_back({i + 1, QStringLiteral("login \"%1\" is listed before; this line is never used").arg(entry->login)});
    } else {
      seen.entries_.push_back(*entry);
    }
  }
  return problems;
}

bool TViewerUsers::Save(const QString& fileName, QString* error) {
  QByteArray text;
  for (Entry& entry : entries_) {
    // Secrets are hashed in place, so this object holds hashes afterwards even when the write
    // fails.
    if (!IsPasswordHash(entry.secret)) entry.secret = HashPassword(entry.secret);
    text += (entry.login + u'=' + entry.secret).toUtf8() + "\r\n";
  }
  return WriteFileAtomically(fileName, text, error, kOwnerOnly);
}

bool TViewerUsers::Add(const QString& login, const QString& password) {
  if (login.isEmpty() || Find(login)) return false;
  entries_.push_back({login, password});
  return true;
}

void TViewerUsers::Remove(int index) {
  if (index >= 0 && index < int(entries_.size())) entries_.erase(entries_.begin() + index);
}

const TViewerUsers::Entry* TViewerUsers::Find(const QString& login) const {
  for (const Entry& entry : entries_) {
    if (entry.login.compare(login, Qt::CaseInsensitive) == 0) return &entry;
  }
  return nullptr;
}

TLoginVerdict CheckViewerLogin(const QString& dataDir, const QString& login, const QString& password) {
  const QString fileName = TViewerUsers::FileName(dataDir);
  // Created in place, never renamed over: the Viewer Users dialog may save the file meanwhile.
  if (!QFileInfo::exists(fileName)) {
    QFile created(fileName);
    // NewOnly fails when the file appeared after the exists check, and that file is then left as
    // it is.
    if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) created.setPermissions(kOwnerOnly);
  }
  const TViewerUsers users = TViewerUsers::Load(fileName);
  const TViewerUsers::Entry* entry = users.Find(login);
  if (!entry) return TLoginVerdict::NotFound;
  return CheckPassword(password, entry->secret) ? TLoginVerdict::Accepted : TLoginVerdict::WrongPassword;
}

}  // namespace portiva
