#pragma once
// TViewerUsers: the viewer logins of "viewerUsers.ini", lines login=value, where the value is a
// password hash (an older file may hold the password itself, which still logs in and is hashed on
// the next save). Also the login check of the viewer and web API servers. Not thread-safe; plain
// value type used by the service and the Viewer Users dialog.

#include <QByteArray>
#include <QString>
#include <vector>

#include "receiver/config/config_problem.h"

namespace portiva {

class TViewerUsers {
 public:
  struct Entry {
    QString login;
    QString secret;  // a password hash, or a password not yet hashed
  };

  static QString FileName(const QString& dataDir) { return dataDir + QStringLiteral("viewerUsers.ini"); }

  // The entries of the file (none when it does not exist). A line whose first "=" is missing or in
  // the first position is not an entry; a trailing CR is not part of the value.
  static TViewerUsers Load(const QString& fileName);
  // What Load leaves out or shadows in a file's bytes: lines that are no entry, and logins listed
  // again (any letter case), which Find never reaches.
  static LineProblems Problems(const QByteArray& bytes);

  // Writes one login=hash line per entry, hashing passwords not yet hashed, through a temporary file
  // renamed over the old one, readable by the owner only. False with the reason in *error.
  bool Save(const QString& fileName, QString* error = nullptr);

  // The dialog's "Add": refused (false) for an empty login or one already listed in any letter case.
  bool Add(const QString& login, const QString& password);
  // The dialog's "Remove"; an index outside the list is ignored.
  void Remove(int index);
  const std::vector<Entry>& Entries() const { return entries_; }

  // The first entry whose login equals the given one without regard to case; null when none.
  const Entry* Find(const QString& login) const;

 private:
  std::vector<Entry> entries_;
};

enum class TLoginVerdict { Accepted, WrongPassword, NotFound };

// Checks a login against the users file of dataDir, creating the file empty (owner-only) when it
// does not exist. Logins compare without regard to case, passwords exactly. Any thread.
TLoginVerdict CheckViewerLogin(const QString& dataDir, const QString& login, const QString& password);

}  // namespace portiva
