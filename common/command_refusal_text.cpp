/*
 * Turns a refused unit command into the text of its warning box. RefusalBoxText switches on the
 * refusal kind and formats the unit through UnitIdText. Where a kind needs them, it also fills in
 * the refusal's command name, value or new unit. The path changes only the wording of the
 * InvalidUnitId text. DeleteQuestionText builds the question shown before a unit is removed.
 */
#include "common/command_refusal_text.h"

#include "common/unit_id_codec.h"

namespace portiva::command {

QString RefusalBoxText(const TCommandRefusal& r, TCommandPath path) {
  // The unit text is made up front even though four kinds never use it: InvalidUnitId,
  // UnitIdInUse, InvalidAccount and AccountInUse.
  const QString unit = UnitIdText(r.unit);
  switch (r.kind) {
    case TRefusalKind::UnknownChannel:
      // Line breaks inside the box texts are written as "\r\n".
      return QStringLiteral("Unknown Transport protocol for Unit [%1]\r\nFirst you have to receive new message from this "
                            "Unit.\r\nOnly then it will be possible to send the command.")
          .arg(unit);
    case TRefusalKind::SmsChannel:
      return QStringLiteral("Currently all commands for this Unit [%1] are disabled: current transport protocol - SMS "
                            "messages (one-side communication).")
          .arg(unit);
    case TRefusalKind::NoRoute:
      return QStringLiteral("No Messages were received from Unit [%1] after StartUp.\r\nFirst you have to receive any "
                            "message from this Unit.\r\nOnly then it will be possible to send the command.")
          .arg(unit);
    case TRefusalKind::LockStatusUnknown:
      return QStringLiteral("Unit %1 is with unknown Config Status.\r\nPlease run command \"Refresh Lock Status\" before "
                            "trying to lock/unlock device.")
          .arg(unit);
    case TRefusalKind::AlreadyLocked: return QStringLiteral("Unit %1 is already locked.").arg(unit);
    case TRefusalKind::AlreadyUnlocked: return QStringLiteral("Unit %1 is already unlocked.").arg(unit);
    case TRefusalKind::LockPassPhraseMissing:
      // The two-argument arg fills %1 with the command name from r.name and %2 with the unit text.
      return QStringLiteral("Can not proceed Cmd <%1> to Unit %2 - \"Lock ID Pass phrase/code\" is required for \"Lock "
                            "Configuration\" command.\r\nGo to Settings section to set \"Lock ID Pass phrase/code\".")
          .arg(r.name, unit);
    case TRefusalKind::UnlockLockIdUnknown:
      return QStringLiteral("Can not proceed Cmd <%1> to Unit %2 - unknown \"Lock ID\" for this specified Unit.\r\nPlease "
                            "enter the correct \"Lock ID Pass phrase/code\" in the Settings tab, so Vantor could generate "
                            "\"Lock ID\" and try to unlock device.")
          .arg(r.name, unit);
    case TRefusalKind::AccountMissing:
      return QStringLiteral("Can not proceed Cmd <%1> to Unit %2 - missing Account number\r\nPlease run command \"Get "
                            "automatic test\" to get Account ID.")
          .arg(r.name, unit);
    case TRefusalKind::ImeiMissing:
      return QStringLiteral("Can not proceed Cmd <%1> to Unit %2 - missing device IMEI\r\nPlease run command \"Get Device "
                            "Information\" to get device IMEI.")
          .arg(r.name, unit);
    case TRefusalKind::ImeiUnknown: return QStringLiteral("Unknown Imei of Unit %1\r\nCommand can not be executed").arg(unit);
    case TRefusalKind::AccountLocked:
      // %2 takes r.value, the account shown in brackets beside the unit.
      return QStringLiteral("Unit %1 is with locked Account ID [%2]\r\nSpecified Command is restricted and can not be "
                            "executed")
          .arg(unit, r.value);
    case TRefusalKind::InvalidUnitId:
      // On the viewer's path the text says "not valid", and on the window's path "invalid". In
      // both, %1 is the rejected text held in r.value, not a formatted unit.
      return (path == TCommandPath::Viewer
                  ? QStringLiteral("\"%1\" - not valid UnitID\r\nValid UnitID is in range [0001..FFFF]")
                  : QStringLiteral("\"%1\" - invalid UnitID\r\nValid UnitID is in range [0001..FFFF]"))
          .arg(r.value);
    case TRefusalKind::UnitIdInUse:
      // The ID reported here comes from r.newUnit, the ID that clashes, not from the unit the
      // command was sent to.
      return QStringLiteral("Such UnitID %1 already exists\r\nCommand can not be proceed").arg(UnitIdText(r.newUnit));
    case TRefusalKind::InvalidAccount:
      // %1 takes r.value, the account text as given, not a unit ID.
      return QStringLiteral("\"%1\" - invalid Account\r\nValid Account is in range [0001..FFFF]").arg(r.value);
    case TRefusalKind::AccountInUse:
      return QStringLiteral("Such Account %1 already exists\r\nCommand can not be executed").arg(r.value);
  }
  // This is reached only for a kind value outside the listed enumerators, and it gives an empty
  // string.
  return {};
}

// The unit is formatted with the same UnitIdText as the refusal texts, so both show a unit the
// same way.
QString DeleteQuestionText(int unit) { return QStringLiteral("Unit [%1] - Really Delete?").arg(UnitIdText(unit)); }

}  // namespace portiva::command
