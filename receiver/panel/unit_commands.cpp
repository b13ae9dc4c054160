#include "receiver/panel/unit_commands.h"

#include <exception>

#include "common/clock.h"
#include "common/command_frame_builder.h"
#include "common/command_frames.h"
#include "common/frame_fields.h"
#include "common/frame_format.h"
#include "common/lock_id.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/command_buffer.h"
#include "receiver/panel/custom_commands.h"
#include "receiver/panel/operator_prompts.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_search.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

namespace {

constexpr int kImeiChars = 15;
constexpr int kLockedAccountChars = 8;

QString Text(const char* format) { return QString::fromLatin1(format); }

// The frame ID a finished frame carries (offsets 2..3, most significant first): what the unit's
// ACK of it will echo.
quint16 FrameIdOf(const QByteArray& frame) {
  if (frame.size() < frame::kFrameIdOffset + 2) return 0;
  return quint16(quint8(frame[frame::kFrameIdOffset]) << 8 | quint8(frame[frame::kFrameIdOffset + 1]));
}

bool IsLockCommand(const QString& name) { return name == command::kLockConfig || name == command::kUnlockConfig; }

}  // namespace

TUnitCommands::TUnitCommands(const PanelServices& services, OperatorPrompts& prompts,
                             const TCustomCommands& customCommands)
    : services_(services), prompts_(prompts), customCommands_(customCommands) {}

void TUnitCommands::Refuse(const QString& text) {
  services_.sounds.PlayEventSound(kSoundRefusedOrNack);
  prompts_.Warning(text);
}

QByteArray TUnitCommands::Refused(const QString& text) {
  Refuse(text);
  return {};
}

bool TUnitCommands::RefusedForRoute(int unit, const RouteRefusals& texts) {
  const TUnitStruct& u = services_.units[unit];
  const char* text = nullptr;
  if (u.channel == kChannelUnknown) {
    text = texts.unknownChannel;
  } else if (u.channel == kChannelSms && texts.sms) {
    text = texts.sms;
  } else if (u.connection.isNull() && u.address.isEmpty()) {
    text = texts.noRoute;
  }
  if (!text) return false;
  Refuse(Text(text).arg(UnitIdText(unit)));
  return true;
}

void TUnitCommands::SendCMDu(int unit, const QString& name) {
  try {
    if (!TUnitTable::IsValidId(unit)) return;
    TUnitStruct& u = services_.units[unit];
    const QString unitText = UnitIdText(unit);
    const bool ctrl = prompts_.CtrlHeld();
    const RouteRefusals refusals{
        "Unknown Transport protocol for Unit [%1]\r\nFirst you have to receive new message from this Unit.\r\nOnly "
        "then it will be possible to send the command.",
        "Currently all commands for this Unit [%1] are disabled: current transport protocol - SMS messages (one-side "
        "communication).",
        "No Messages were received from Unit [%1] after StartUp.\r\nFirst you have to receive any message from this "
        "Unit.\r\nOnly then it will be possible to send the command."};
    if (!ctrl && RefusedForRoute(unit, refusals)) return;
    const QDateTime now = services_.clock.now();
    const QByteArray built = Compose(unit, name, now);
    if (built.isEmpty()) return;
    const QByteArray frame = services_.FinishFrame(unit, built, true);

    const bool buffer = u.channel == kChannelUdp
                            ? !u.lastTestTime.isValid() || u.lastTestTime.secsTo(now) > kUdpSendWithinSeconds
                            : ctrl;
    if (buffer) return BufferCommand(unit, name, frame);

    services_.log.LogCommand(Text("[Unit %1] Send Cmd <%2> (%3 - %4:%5) [Frame ID: %6]")
                                 .arg(unitText, name, u.account, u.address, QString::number(u.port),
                                      QString::number(u.frameId)),
                             unit);
    services_.transport.SendToUnit(unit, frame);
    services_.status.IncSentCommands();
    if (IsLockCommand(name)) u.lockCommandFrameId = u.frameId;
    services_.sounds.PlayEventSound(kSoundCommandSent);
    u.lastCommandTime = now;
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("SendCMDu"), e);
  }
}

void TUnitCommands::SendCMD(const QList<int>& units, const QString& name) {
  try {
    for (const int unit : units) SendCMDu(unit, name);
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("SendCMD"), e);
  }
}

QByteArray TUnitCommands::Compose(int unit, const QString& name, const QDateTime& now) {
  if (name == command::kLockConfig) return ComposeLock(unit, name);
  if (name == command::kUnlockConfig) return ComposeUnlock(unit, name);
  if (name == command::kChangeUnitId) return ComposeChangeUnitId(unit, now);
  if (name == command::kChangeAccount) return ComposeChangeAccount(unit);
  return command::SimpleCommandFrame(name, unit, now);
}

bool TUnitCommands::CanComputeLockId(int unit, const QString& name, const QString& missingKeyText) {
  const TUnitStruct& u = services_.units[unit];
  const QString unitText = UnitIdText(unit);
  if (services_.settings.ConfigLockKey.isEmpty()) {
    Refuse(missingKeyText.arg(name, unitText));
    return false;
  }
  if (u.account.isEmpty()) {
    Refuse(Text("Can not proceed Cmd <%1> to Unit %2 - missing Account number\r\nPlease run command \"Get automatic "
                "test\" to get Account ID.")
               .arg(name, unitText));
    return false;
  }
  if (u.imei.isEmpty()) {
    Refuse(Text("Can not proceed Cmd <%1> to Unit %2 - missing device IMEI\r\nPlease run command \"Get Device "
                "Information\" to get device IMEI.")
               .arg(name, unitText));
    return false;
  }
  return true;
}

namespace {

QString UnknownLockStatusText(const QString& unitText) {
  return Text("Unit %1 is with unknown Config Status.\r\nPlease run command \"Refresh Lock Status\" before trying to "
              "lock/unlock device.")
      .arg(unitText);
}

}  // namespace

QByteArray TUnitCommands::ComposeLock(int unit, const QString& name) {
  TUnitStruct& u = services_.units[unit];
  const QString unitText = UnitIdText(unit);
  if (u.configLockStatus == kLockUnknown) return Refused(UnknownLockStatusText(unitText));
  if (u.configLockStatus == kLockLocked) return Refused(Text("Unit %1 is already locked.").arg(unitText));
  const QString missingKey = Text(
      "Can not proceed Cmd <%1> to Unit %2 - \"Lock ID Pass phrase/code\" is required for \"Lock Configuration\" "
      "command.\r\nGo to Settings section to set \"Lock ID Pass phrase/code\".");
  if (!CanComputeLockId(unit, name, missingKey)) return {};
  u.lockId = LockId(u.account, u.imei, services_.settings.ConfigLockKey);
  return BuildConfigLockFrame(unit, true, u.lockId);
}

QByteArray TUnitCommands::ComposeUnlock(int unit, const QString& name) {
  TUnitStruct& u = services_.units[unit];
  const QString unitText = UnitIdText(unit);
  if (u.configLockStatus == kLockUnknown) return Refused(UnknownLockStatusText(unitText));
  if (u.configLockStatus == kLockUnlocked) {
    return Refused(Text("Unit %1 is already unlocked.").arg(unitText));
  }
  if (u.lockId != 0) return BuildConfigLockFrame(unit, false, u.lockId);
  const QString missingKey = Text(
      "Can not proceed Cmd <%1> to Unit %2 - unknown \"Lock ID\" for this specified Unit.\r\nPlease enter the correct "
      "\"Lock ID Pass phrase/code\" in the Settings tab, so Vantor could generate \"Lock ID\" and try to unlock "
      "device.");
  if (!CanComputeLockId(unit, name, missingKey)) return {};
  const QByteArray frame =
      BuildConfigLockFrame(unit, false, LockId(u.account, u.imei, services_.settings.ConfigLockKey));
  u.lockId = 0;
  return frame;
}

QByteArray TUnitCommands::ComposeChangeUnitId(int unit, const QDateTime& now) {
  const TUnitStruct& u = services_.units[unit];
  const QString unitText = UnitIdText(unit);
  if (u.imei.size() != kImeiChars) {
    return Refused(Text("Unknown Imei of Unit %1\r\nCommand can not be executed").arg(unitText));
  }
  const std::optional<QString> answer =
      prompts_.AskText(command::kChangeUnitId, QStringLiteral("Type New UnitID [0001..FFFF]"), unitText);
  if (!answer) return {};
  const QString typed = answer->trimmed();
  bool ok = false;
  const qlonglong newUnit = typed.toLongLong(&ok, 16);
  if (!ok || newUnit < 1 || newUnit > kMaxUnitId) {
    return Refused(Text("\"%1\" - invalid UnitID\r\nValid UnitID is in range [0001..FFFF]").arg(typed));
  }
  if (services_.units.InUse(int(newUnit))) {
    return Refused(Text("Such UnitID %1 already exists\r\nCommand can not be proceed").arg(UnitIdText(int(newUnit))));
  }
  pendingUnitIds_.Set(int(newUnit), unit, now.addSecs(kUnitIdChangeSeconds));
  return BuildChangeUnitIdFrame(unit, u.imei, int(newUnit));
}

QByteArray TUnitCommands::ComposeChangeAccount(int unit) {
  const TUnitStruct& u = services_.units[unit];
  const QString unitText = UnitIdText(unit);
  if (u.imei.size() != kImeiChars) {
    return Refused(Text("Unknown Imei of Unit %1\r\nCommand can not be executed").arg(unitText));
  }
  if (u.account.size() == kLockedAccountChars) {
    return Refused(Text("Unit %1 is with locked Account ID [%2]\r\nSpecified Command is restricted and can not be "
                       "executed")
                      .arg(unitText, u.account));
  }
  const std::optional<QString> answer =
      prompts_.AskText(command::kChangeAccount, QStringLiteral("Type New AccountID [0001..FFFF]"), u.account);
  if (!answer) return {};
  const QString typed = answer->trimmed();
  // The frame holds four characters: an eight-character answer would reach the unit cut short,
  // past the check that no other unit has it.
  if (!IsNewAccountText(typed)) {
    return Refused(Text("\"%1\" - invalid Account\r\nValid Account is in range [0001..FFFF]").arg(typed));
  }
  // Accounts are kept and compared in upper case.
  const QString account = typed.toUpper();
  if (AccountExists(services_.units, account)) {
    return Refused(Text("Such Account %1 already exists\r\nCommand can not be executed").arg(account));
  }
  return BuildChangeAccountFrame(unit, u.imei, account);
}

void TUnitCommands::BufferCommand(int unit, const QString& name, const QByteArray& frame) {
  services_.units[unit].commandBuffer << CommandBufferEntry(name, frame);
  services_.sounds.PlayEventSound(kSoundCommandBuffered);
  services_.status.RequestGridRepaint();
}

void TUnitCommands::SendCMDFromBuf(int unit) {
  try {
    if (!TUnitTable::IsValidId(unit)) return;
    TUnitStruct& u = services_.units[unit];
    if (u.commandBuffer.isEmpty()) return;
    const QDateTime now = services_.clock.now();
    BufferedCommand entry = ParseCommandBufferEntry(u.commandBuffer.first());
    // The time goes out as of sending, not as of composing.
    if (entry.name == command::kSetTime) {
      entry.frame = services_.FinishFrame(unit, BuildSetTimeFrame(unit, now), true);
    }
    if (entry.frame.isEmpty()) return;
    services_.transport.SendToUnit(unit, entry.frame);
    services_.status.IncSentCommands();
    const quint16 frameId = FrameIdOf(entry.frame);
    services_.log.LogCommand(Text("Send Buf-Cmd <%1> to Unit %2 [Frame ID: %3]")
                                 .arg(entry.name, UnitIdText(unit), QString::number(frameId)),
                             unit);
    if (IsLockCommand(entry.name)) u.lockCommandFrameId = frameId;
    u.lastBufferedSendTime = now;
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("SendCMDFromBuf"), e);
  }
}

void TUnitCommands::SendCustomCMD(int line, int unit) {
  try {
    if (!TUnitTable::IsValidId(unit)) return;
    TUnitStruct& u = services_.units[unit];
    const QString unitText = UnitIdText(unit);
    const bool ctrl = prompts_.CtrlHeld();
    // Custom commands have texts of their own and let SMS units through.
    const RouteRefusals refusals{
        "Unknown Transport protocol for Unit [%1]\r\nFirst you have to receive any new message from this "
        "Unit\r\nOnly then it will be possible to send the command",
        nullptr,
        "No One Message was received from Unit [%1] after StartUp\r\nFirst you have to receive any new message "
        "from this Unit\r\nOnly then it will be possible to send the command"};
    if (!ctrl && RefusedForRoute(unit, refusals)) return;
    const CustomCommandLine parsed = Parse_SLcc_Line(customCommands_.Line(line));
    if (!parsed.valid) return;
    const QByteArray frame = services_.FinishFrame(unit, BuildCustomCommandFrame(unit, parsed.payload), true);
    if (ctrl) return BufferCommand(unit, parsed.caption, frame);
    services_.transport.SendToUnit(unit, frame);
    services_.status.IncSentCommands();
    services_.sounds.PlayEventSound(kSoundCommandSent);
    services_.log.LogSystem(Text("Send Cmd <%1> to Unit %2 (0x%3 0x%4:%5) [Frame ID: %6]")
                                .arg(parsed.caption, unitText, u.account, u.address, QString::number(u.port),
                                     QString::number(u.frameId)),
                            unit, 0);
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("SendCustomCMD"), e);
  }
}

void TUnitCommands::Delete1Click(int unit) {
  try {
    if (!TUnitTable::IsValidId(unit)) return;
    if (!prompts_.Confirm(Text("Unit [%1] - Really Delete?").arg(UnitIdText(unit)))) return;
    services_.log.LogCommand(
        Text("Cmd <Delete> to Unit %1 (%2)").arg(UnitIdText(unit), services_.units[unit].account), unit);
    services_.database.RemoveUnitFully(unit);
    services_.status.SetDevicesChanged();
    services_.status.RequestGridRepaint();
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("Delete1Click"), e);
  }
}

bool TUnitCommands::BufferedSendPending(int unit) const {
  if (!TUnitTable::IsValidId(unit)) return false;
  const TUnitStruct& u = services_.units[unit];
  return !u.commandBuffer.isEmpty() && u.lastBufferedSendTime.isValid() &&
         u.lastBufferedSendTime.msecsTo(services_.clock.now()) < kCommandWindowMs;
}

bool TUnitCommands::InCommandWindow(int unit) const {
  if (!TUnitTable::IsValidId(unit)) return false;
  const TUnitStruct& u = services_.units[unit];
  return BufferedSendPending(unit) ||
         (u.lastCommandTime.isValid() && u.lastCommandTime.msecsTo(services_.clock.now()) < kCommandWindowMs);
}

}  // namespace portiva
