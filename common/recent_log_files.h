#pragma once
// TRecentLogFiles: the log files appended to most recently, each kept open as a TOpenLogFile, at most
// a set number at once (the least recently used is closed to make room). One thread at a time.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <list>

#include "common/open_log_file.h"

namespace portiva {

class TRecentLogFiles {
 public:
  // maxOpen (at least 1) bounds the descriptors held: they count against the process's open-file
  // limit, which the unit connections share.
  explicit TRecentLogFiles(int maxOpen);
  TRecentLogFiles(const TRecentLogFiles&) = delete;
  TRecentLogFiles& operator=(const TRecentLogFiles&) = delete;

  // Appends already-terminated lines to fileName as TOpenLogFile::Append does, and throws as it does.
  void Append(const QString& fileName, const QByteArray& block);
  // Closes every file.
  void CloseAll();
  // How many files are held (open, or to be opened again by their next append after a failure).
  int size() const { return static_cast<int>(files_.size()); }

 private:
  struct Entry {
    QString fileName;
    TOpenLogFile file;
  };
  const int maxOpen_;
  std::list<Entry> files_;  // the most recently used first
  QHash<QString, std::list<Entry>::iterator> byName_;
};

}  // namespace portiva
