#pragma once
// TOpenLogFile: a log file appended to line by line and kept open between lines: the same bytes,
// written at once, with the same rotation and errors as AppendBlock, without opening the file and
// looking up its folder for every line (under a storm of events that was a third of each event's
// cost). One thread at a time; owns the open file.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace portiva {

class TOpenLogFile {
 public:
  // Appends already-terminated lines to the file. Another name closes the file that is open; when
  // the name no longer leads to it (deleted, renamed, rotated) the file is opened anew, with its
  // folder created when missing. Throws std::runtime_error on an input/output failure, after which
  // the next append opens the file again.
  void Append(const QString& fileName, const QByteArray& block);

 private:
  QFile file_;
  quint64 inode_ = 0;  // of the open file
  quint64 device_ = 0;
};

}  // namespace portiva
