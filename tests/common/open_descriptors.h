#pragma once
// The files this process holds open under a folder, read from /proc/self/fd: what the log writers
// keep open between lines.

#include <QDir>
#include <QStringList>
#include <filesystem>
#include <system_error>

namespace portiva::test {

// Paths relative to folder, sorted; a deleted file still held open ends in " (deleted)".
inline QStringList OpenFilesUnder(const QString& folder) {
  const QString root = QDir(folder).canonicalPath() + QLatin1Char('/');
  QStringList found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const QString target = QString::fromStdString(std::filesystem::read_symlink(entry.path(), error).string());
    if (!error && target.startsWith(root)) found << target.mid(root.size());
  }
  found.sort();
  return found;
}

}  // namespace portiva::test
