#pragma once
// The viewer's unit commands: the menu items with their command names, the command data each
// sends, and the message 31 that carries a command to the receiver. Pure functions; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace portiva {

struct TViewerMenuCommand {
  QString caption;  // the menu item
  QString name;     // the command name sent
};

// Every menu item in menu order ("Delete" last).
const std::vector<TViewerMenuCommand>& ViewerMenuCommands();

// The fixed command data of a command name: the unit frame (type, unit digits at 4..7, payload),
// or the text of "Lock Config", "Unlock Config" and "Remove Unit". Empty for "Change UnitID",
// "Change Account" (their data is typed) and unknown names. `now` is the viewer's clock for "Set Time".
QByteArray UnitCommandData(const QString& name, int unit, const QDateTime& now);

// Message 31's data: unit ID (4 bytes, little-endian), command name, NUL, command data.
QByteArray UnitCommandMessage(int unit, const QString& name, const QByteArray& data);

}  // namespace portiva
