#pragma once
// The programs' version (fixed at build time) and the names derived from the running program.
// Plain functions; UserIniName needs the QCoreApplication to exist.

#include <QString>

namespace portiva {

struct TFileVersion {
  int major = 0;
  int minor = 0;
  int release = 0;
  int build = 0;
};

// The four numbers of the running program's version (the build's version; Linux programs carry no
// version resource).
TFileVersion VersionOfFile();

// "%d.%.2d.%d.%.2d": 3.7.3.0 gives "3.07.3.00".
QString VersionText(const TFileVersion& version);

// "Kestrix Vantor (V%d.%.2d.%d.%.2d)": 3.7.3.0 gives "Kestrix Vantor (V3.07.3.00)".
QString VersionCaption(const TFileVersion& version);

// $XDG_DATA_HOME/<name> (normally ~/.local/share/<name>), without a final "/": a program's data
// folder when it is given none (the executable's folder is read-only once installed).
QString UserDataFolder(const QString& name);

// $XDG_CONFIG_HOME (normally ~/.config), without a final "/": where a program keeps its settings file.
QString UserConfigFolder();

// The program's settings file: the program's file name with its extension (if any) replaced by
// ".ini", in the user's settings folder (UserConfigFolder).
QString UserIniName();

}  // namespace portiva
