#pragma once
// The rules of unit commands, in one place for every path that sends them (the receiver window,
// the viewer, and the receiver's service for viewers): which checks refuse a command and what it
// sends. Each path renders a refusal in its own texts. Pure functions; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace portiva {
struct TDeviceRow;
}

namespace portiva::command {

// What the rules read of a unit: the receiver fills it from its unit record, the viewer from its
// devices-table row.
struct TCommandUnit {
  int unit = 0;
  int channel = 0;        // 0 unknown, 1 TCP, 2 UDP, 3 SMS
  bool hasRoute = true;   // a connection or an address to send to
  QString account;
  QString imei;
  int lockStatus = 0;     // 0 unknown, 1 unlocked, 2 locked (anything else counts as neither)
  quint32 lockId = 0;     // the Lock ID kept from the last lock command; 0 for none
};

// The viewer's row: it knows no route and keeps no Lock ID.
TCommandUnit CommandUnitOf(const TDeviceRow& row);

// Who plans. The paths differ only in what they can check and what their peer expects.
enum class TCommandPath {
  // The receiver window: every check; sends the unit frame.
  Operator,
  // The viewer, on its copy of the devices table: the SMS route, the lock status and the typed
  // values. Sends message 31's command data: the unit frame, or the text the receiver composes
  // the frame from ("lock", "unlock", "remove", the typed new unit ID or account).
  Viewer,
  // The receiver, for a viewer's message 31: the lock checks, and the typed value the viewer
  // already checked against its table. Sends the unit frame; for the commands the receiver does
  // not compose, the frame the viewer built.
  ViewerService,
};

enum class TRefusalKind {
  UnknownChannel,         // no frame came from the unit yet
  SmsChannel,             // the unit only sends SMS
  NoRoute,                // neither connection nor address since start-up
  LockStatusUnknown,      // lock, unlock: the status was never reported
  AlreadyLocked,
  AlreadyUnlocked,
  LockPassPhraseMissing,  // lock: no pass phrase to compute the Lock ID
  UnlockLockIdUnknown,    // unlock: no kept Lock ID and no pass phrase
  AccountMissing,         // lock, unlock: the Lock ID needs the account ...
  ImeiMissing,            // ... and the IMEI
  ImeiUnknown,            // change commands: the IMEI has not 15 characters
  AccountLocked,          // Change Account: an 8-character account cannot be changed
  InvalidUnitId,          // the typed new unit ID is not 0001..FFFF
  UnitIdInUse,
  InvalidAccount,         // the typed account is not four hexadecimal digits
  AccountInUse,
};

struct TCommandRefusal {
  TRefusalKind kind;
  int unit = 0;     // the unit commanded
  QString name;     // the command name
  QString value;    // the typed answer (invalid ones), the account (AccountLocked, AccountInUse)
  int newUnit = 0;  // UnitIdInUse
};

// The input box a change command needs before it can be planned.
struct TTextQuestion {
  QString title;
  QString prompt;
  QString preset;
};

struct TCommandInputs {
  TCommandPath path = TCommandPath::Operator;
  QDateTime now;                  // "Set Time"
  bool skipRouteChecks = false;   // Operator: the operator holds Ctrl
  std::optional<QString> typed;   // the answer to the question of a change command
  QByteArray viewerData;          // ViewerService: what followed the name (its Latin-1 text is the answer)
  QString lockPassPhrase;         // ConfigLockKey (the receiver's paths)
  std::function<bool(int unit)> unitInUse;                // Operator, Viewer
  std::function<bool(const QString& account)> accountInUse;  // Operator, Viewer
};

struct TCommandPlan {
  enum class Kind {
    Send,     // send `data`
    Refused,  // `refusal` says why; nothing is sent
    Ask,      // ask `question`; on an answer plan again with it in `typed` (cancel ends the command)
    Unknown,  // not a command of this path: nothing happens
    Remove,   // ViewerService "Remove Unit": remove the unit; no frame
  };
  Kind kind = Kind::Unknown;
  QByteArray data;  // the built unit frame (no check byte), or on the viewer path message 31's data
  std::optional<TCommandRefusal> refusal;
  TTextQuestion question;
  std::optional<quint32> keepLockId;  // "Lock Config": the Lock ID the unit's record keeps
  int newUnit = 0;                    // "Change UnitID": the ID the unit will report under, else 0
};

// The plan of the named command for the unit.
TCommandPlan PlanUnitCommand(const TCommandUnit& unit, const QString& name, const TCommandInputs& in);

// A custom command of the window (its payload from the custom-command file): the route checks,
// which let SMS units through, then the frame. Refused kinds: UnknownChannel, NoRoute.
TCommandPlan PlanCustomCommand(const TCommandUnit& unit, QByteArrayView payload, bool skipRouteChecks);

}  // namespace portiva::command
