/*
 * Manages the XDG autostart entry. Each function finds the entry file from the autostart folder
 * and the entry name. AddToAutoStart writes the desktop file unless its Exec line already matches,
 * RemoveFromAutoStart deletes it, and AutoStartCommand builds the Exec command that AddToAutoStart
 * is given.
 */
#include "receiver/ui/autostart_entry.h"

#include "common/file_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace portiva {

namespace {

QString EntryFile(const QString& dir, const QString& name) { return QDir(dir).filePath(name + QStringLiteral(".desktop")); }

// Answers the text after the first line that starts with "Exec=", trimmed, so
// "Type=Application\nExec= run --x \n" gives "run --x". When no line starts that way, it answers
// an empty string.
QString ExecLine(const QByteArray& entry) {
  for (const QByteArray& line : entry.split('\n')) {
    if (line.startsWith("Exec=")) return QString::fromUtf8(line.mid(5)).trimmed();
  }
  return QString();
}

// Quotes an argument for an Exec line when it holds a blank.
QString Quoted(const QString& arg) {
  return arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg;
}

}  // namespace

QString DefaultAutoStartDir() {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  return (config.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : config) + QStringLiteral("/autostart");
}

void AddToAutoStart(const QString& autoStartDir, const QString& name, const QString& command) {
  const QString file = EntryFile(autoStartDir, name);
  // Both sides are lower-cased, so a command that differs only in letter case counts as present
  // and the file is left untouched.
  if (ExecLine(ReadFileToString(file)).toLower() == command.toLower()) return;
  const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
                            .arg(name, command);
  if (!WriteStringToFile(file, entry.toUtf8())) {
    throw std::runtime_error(("Can not write " + file).toStdString());
  }
}

void RemoveFromAutoStart(const QString& autoStartDir, const QString& name) {
  const QString file = EntryFile(autoStartDir, name);
  if (QFileInfo::exists(file) && !QFile::remove(file)) {
    throw std::runtime_error(("Can not delete " + file).toStdString());
  }
}

QString AutoStartCommand(const QString& programPath, const QString& dataDir) {
  QString command = Quoted(programPath);
  // Given "/opt/my app/rx" and "/data", the result is "\"/opt/my app/rx\" --data-dir /data". An
  // empty data folder leaves only the program, quoted when it holds a blank.
  if (!dataDir.isEmpty()) command += QStringLiteral(" --data-dir ") + Quoted(dataDir);
  return command;
}

}  // namespace portiva
