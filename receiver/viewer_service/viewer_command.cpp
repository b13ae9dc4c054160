#include "receiver/viewer_service/viewer_command.h"

#include <QtEndian>

#include <stdexcept>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/command_frame_builder.h"
#include "common/frame_fields.h"
#include "common/lock_id.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/command_buffer.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/frame_encryption.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/viewer_service/viewer_host.h"

namespace portiva {

namespace {

constexpr int kMinDataSize = 7;
constexpr qint64 kUdpSilentSeconds = 180;  // older UDP units get the command with their next frame
constexpr qint64 kUnitIdChangeSeconds = 120;
constexpr int kSoundCommandSent = 0;
constexpr int kSoundCommandBuffered = 4;

QString Hex4(int unit) { return UnitIdText(unit); }

const QString kUnknownStatus = QStringLiteral(
    "[Unit %1] is with unknown Config Status. Please run command \"Refresh Lock Status\" before trying to "
    "lock/unlock device.");

}  // namespace

TViewerCommand::TViewerCommand(TUnitTable& units, TSettings& settings, ReceiverLog& log, EventSounds& sounds,
                               const Clock& clock, TViewerUnitCommands& commands)
    : units_(units), settings_(settings), log_(log), sounds_(sounds), clock_(clock), commands_(commands) {}

TViewerCommand::Result TViewerCommand::DoViewerCommand(const QByteArray& data) {
  if (data.size() < kMinDataSize) return Result::Ignored;
  const quint32 id = qFromLittleEndian<quint32>(data.constData());
  if (id > quint32(kMaxUnitId)) return Result::Ignored;
  const int unit = int(id);
  QByteArray parameter = data.mid(4);
  // Without a NUL the name is empty and everything after the unit ID is the parameter.
  const QString name = QString::fromLatin1(FetchToNul(parameter));
  TUnitStruct& u = units_[unit];

  QByteArray frame;
  if (name == QLatin1String("Lock Config")) {
    if (!LockConfig(unit, name, frame)) return Result::Refused;
  } else if (name == QLatin1String("Unlock Config")) {
    if (!UnlockConfig(unit, name, frame)) return Result::Refused;
  } else if (name == QLatin1String("Change UnitID")) {
    const QString text = QString::fromLatin1(parameter).trimmed();
    bool ok = false;
    int newUnit = text.toInt(&ok, 16);
    if (!ok) newUnit = 0;
    log_.LogCommand(QStringLiteral("[Unit %1] Got unit id [%2]; iNewUnitNr [%3] for iUnitNr [%4]")
                        .arg(Hex4(unit), QString::fromLatin1(parameter))
                        .arg(newUnit)
                        .arg(unit));
    if (newUnit < 1 || newUnit > kMaxUnitId) return Result::Ignored;
    frame = BuildChangeUnitIdFrame(unit, u.imei, newUnit);
    commands_.RecordUnitIdChange(newUnit, unit, clock_.now().addSecs(kUnitIdChangeSeconds));
  } else if (name == QLatin1String("Change Account")) {
    // The frame holds four characters; anything else would reach the unit cut or padded.
    const QString account = QString::fromLatin1(parameter).trimmed();
    if (!IsNewAccountText(account)) {
      log_.LogCommand(QStringLiteral("[Unit %1] VIEWER Cmd <%2> - invalid Account [%3]").arg(Hex4(unit), name, account),
                      unit);
      return Result::Refused;
    }
    frame = BuildChangeAccountFrame(unit, u.imei, account);
  } else if (name == QLatin1String("Remove Unit")) {
    log_.LogCommand(QStringLiteral("[Unit %1] VIEWER Cmd <%2> Account:(%3)").arg(Hex4(unit), name, u.account), unit);
    commands_.RemoveUnitFully(unit);
    return Result::Removed;
  } else {
    frame = parameter;  // the viewer built the unit frame itself
  }
  return Deliver(unit, name, frame);
}

bool TViewerCommand::LockConfig(int unit, const QString& name, QByteArray& frame) {
  TUnitStruct& u = units_[unit];
  if (!LockStatusAllows(unit, QStringLiteral("[Unit %1] VIEWER Send Cmd <%2>").arg(Hex4(unit), name), kLockLocked,
                        QStringLiteral("[Unit %1] is already locked."))) {
    return false;
  }
  if (settings_.ConfigLockKey.isEmpty()) {
    log_.LogCommand(QStringLiteral("[Unit %1] Can not proceed Cmd <%2> - \"Lock ID Pass phrase/code\" is required for "
                                   "\"Lock Configuration\" command. Go to Settings section to set \"Lock ID Pass "
                                   "phrase/code\".")
                        .arg(Hex4(unit), name));
    return false;
  }
  if (!CanComputeLockId(unit, name)) return false;
  u.lockId = LockId(u.account, u.imei, settings_.ConfigLockKey);
  frame = BuildConfigLockFrame(unit, true, u.lockId);
  return true;
}

bool TViewerCommand::UnlockConfig(int unit, const QString& name, QByteArray& frame) {
  TUnitStruct& u = units_[unit];
  if (!LockStatusAllows(unit, QStringLiteral("[Unit %1] VIEWER Send Cmd <%2> to Unit %1").arg(Hex4(unit), name),
                        kLockUnlocked, QStringLiteral("[Unit %1] is already unlocked."))) {
    return false;
  }
  if (u.lockId != 0) {
    frame = BuildConfigLockFrame(unit, false, u.lockId);
    return true;
  }
  if (settings_.ConfigLockKey.isEmpty()) {
    log_.LogCommand(QStringLiteral("[Unit %1] Can not proceed Cmd <%2> - unknown \"Lock ID\" for this specified Unit. "
                                   "Please enter the correct \"Lock ID Pass phrase/code\" in the Settings tab, so "
                                   "Vantor could generate \"Lock ID\" and try to unlock device..")
                        .arg(Hex4(unit), name));
    return false;
  }
  if (!CanComputeLockId(unit, name)) return false;
  frame = BuildConfigLockFrame(unit, false, LockId(u.account, u.imei, settings_.ConfigLockKey));
  u.lockId = 0;  // the computed ID was only for this command
  return true;
}

bool TViewerCommand::LockStatusAllows(int unit, const QString& sendLine, quint8 refusedStatus,
                                      const QString& refusedText) {
  const quint8 status = units_[unit].configLockStatus;
  if (status != kLockUnknown && status != refusedStatus) return true;
  log_.LogCommand(sendLine, unit);
  log_.LogCommand((status == kLockUnknown ? kUnknownStatus : refusedText).arg(Hex4(unit)), unit);
  return false;
}

bool TViewerCommand::CanComputeLockId(int unit, const QString& name) {
  const TUnitStruct& u = units_[unit];
  if (u.account.isEmpty()) {
    log_.LogCommand(QStringLiteral("[Unit %1] Can not proceed Cmd <%2> - missing Account number. Please run command "
                                   "\"Get automatic test\" to get Account ID.")
                        .arg(Hex4(unit), name));
    return false;
  }
  if (u.imei.isEmpty()) {
    log_.LogCommand(QStringLiteral("[Unit %1] Can not proceed Cmd <%2> - missing device IMEI. Please run command "
                                   "\"Get Device Information\" to get device IMEI.")
                        .arg(Hex4(unit), name));
    return false;
  }
  return true;
}

TViewerCommand::Result TViewerCommand::Deliver(int unit, const QString& name, QByteArray frame) {
  TUnitStruct& u = units_[unit];
  OutgoingFrame prepared = EncryptIfNeed(u, std::move(frame), true, settings_.EncryptionKey);
  if (!prepared.error.isEmpty()) {
    log_.ReportError(QStringLiteral("EncryptIfNeed"), std::runtime_error(prepared.error.toStdString()));
  }
  frame = AddFrameCrc(std::move(prepared.frame));

  const QDateTime now = clock_.now();
  if (u.channel == kChannelUdp && (!u.lastTestTime.isValid() || u.lastTestTime.secsTo(now) >= kUdpSilentSeconds)) {
    u.commandBuffer.append(CommandBufferEntry(name, frame));
    sounds_.PlayEventSound(kSoundCommandBuffered);
    return Result::Buffered;
  }
  log_.LogCommand(QStringLiteral("[Unit %1] VIEWER Send Cmd <%2> (%3 - %4:%5) [Frame ID: %6]")
                      .arg(Hex4(unit), name, u.account, u.address)
                      .arg(u.port)
                      .arg(u.frameId),
                  unit);
  commands_.SendToUnit(unit, frame);
  commands_.CountSentCommand();
  if (name == QLatin1String("Lock Config") || name == QLatin1String("Unlock Config")) u.lockCommandFrameId = u.frameId;
  sounds_.PlayEventSound(kSoundCommandSent);
  u.lastCommandTime = now;
  return Result::Sent;
}

}  // namespace portiva
