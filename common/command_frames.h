#pragma once
// The unit commands of both programs: their names (used by callers, buffers and logs), the menu
// table that offers them, and the frames of the commands that need no more than the unit ID (and
// the time for "Set Time"). Pure functions; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace portiva::command {

inline const QString kGetDeviceInfo = QStringLiteral("Get Device Info");
inline const QString kGetAutomaticTest = QStringLiteral("Get Automatic Test");
inline const QString kGetLockStatus = QStringLiteral("Get Lock Status");
inline const QString kSetTime = QStringLiteral("Set Time");
inline const QString kLockConfig = QStringLiteral("Lock Config");
inline const QString kUnlockConfig = QStringLiteral("Unlock Config");
inline const QString kChangeUnitId = QStringLiteral("Change UnitID");
inline const QString kChangeAccount = QStringLiteral("Change Account");
// The viewer's "Delete": the receiver removes the unit; no frame goes to it.
inline const QString kRemoveUnit = QStringLiteral("Remove Unit");

// Where a menu places a command: each window lays the groups out its own way.
enum class TCommandGroup { Request, Arm, Disarm, Bypass, Setup, Important };

struct TCommandMenuItem {
  QString caption;  // the receiver window's menu item
  QString name;     // the command name sent
  TCommandGroup group;
};

// Every command of the menus, in menu order ("Delete" is no command of this table).
const QList<TCommandMenuItem>& MenuItems();

// Every name of the command table, in menu order.
QStringList AllNames();

// The built frame (no check byte, marker and frame ID still 0) of a command that needs only the
// unit and the time: every name but the lock, unlock and change commands. Empty for other names.
QByteArray SimpleCommandFrame(const QString& name, int unit, const QDateTime& now);

}  // namespace portiva::command
