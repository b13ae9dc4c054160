#pragma once
// Start with the desktop session: an XDG autostart entry "<name>.desktop" in the autostart folder
// (normally ~/.config/autostart) whose Exec line starts the receiver. Plain functions; main thread.

#include <QString>

namespace portiva {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart without it.
QString DefaultAutoStartDir();

// Writes the entry unless its Exec line already holds `command` (compared ignoring letter case);
// creates the folder when missing. Throws std::runtime_error when the file cannot be written.
void AddToAutoStart(const QString& autoStartDir, const QString& name, const QString& command);

// Deletes the entry; a missing entry is no error. Throws std::runtime_error when it cannot be deleted.
void RemoveFromAutoStart(const QString& autoStartDir, const QString& name);

// The command line that starts this program again, with its data folder when one was given.
QString AutoStartCommand(const QString& programPath, const QString& dataDir);

}  // namespace portiva
