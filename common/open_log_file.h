#pragma once
// TOpenLogFile: a log file appended to and kept open between appends, rotated above
// kRotateAboveBytes and opened anew when its name no longer leads to it (deleted, renamed, rotated).
// One thread at a time; owns the open file's descriptor, which it closes when destroyed.

#include <QByteArray>
#include <QString>

namespace portiva {

class TOpenLogFile {
 public:
  TOpenLogFile() = default;
  ~TOpenLogFile();
  TOpenLogFile(const TOpenLogFile&) = delete;
  TOpenLogFile& operator=(const TOpenLogFile&) = delete;

  // Appends already-terminated lines to the file in one write. Another name closes the file that is
  // open. A file is opened (created, with its folder when that is missing) by the first append to it
  // and by the first after its name stopped leading to it. Throws std::runtime_error on an
  // input/output failure ("Cannot open <name>: <reason>", "Cannot write ..."), after which the next
  // append opens the file again.
  void Append(const QString& fileName, const QByteArray& block);
  // Closes the file; the next append opens it again.
  void Close();

 private:
  // Opens fileName_, moving a file above the rotation size aside first. Throws as Append.
  void Open();
  // Opens path_ for appending, creating the file; -1 with errno set on failure.
  int OpenForAppend() const;

  int fd_ = -1;
  QString fileName_;  // the name given to the last append
  QByteArray path_;   // fileName_ encoded for the system calls
  quint64 inode_ = 0;  // of the open file
  quint64 device_ = 0;
};

}  // namespace portiva
