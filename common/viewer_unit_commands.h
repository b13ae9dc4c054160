#pragma once
// The unit commands of the receiver's remote clients (the viewer and the web console): the menu items
// with their command names, and the message 31 that carries a command to the receiver (its data
// comes from the command rules). Pure; any thread.

#include <QByteArray>
#include <QString>

#include <vector>

namespace portiva {

struct TViewerMenuCommand {
  QString caption;  // the menu item
  QString name;     // the command name sent
};

// Every menu item in menu order ("Delete" last).
const std::vector<TViewerMenuCommand>& ViewerMenuCommands();

// Message 31's data: unit ID (4 bytes, little-endian), command name, NUL, command data.
QByteArray UnitCommandMessage(int unit, const QString& name, const QByteArray& data);

}  // namespace portiva
