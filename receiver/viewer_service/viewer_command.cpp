/*
 * Parses one viewer unit-command frame, asks the shared command planner what to do, and acts on
 * the plan. A refusal is written to the command log, a removal deletes the unit through the host
 * interface, and a send passes the planned data to TCommandDelivery, which sends it or buffers it.
 * The delivery object is built with callbacks into the same host interface, so frames and the
 * sent-commands counter go the same way as removals and unit ID changes.
 */
#include "receiver/viewer_service/viewer_command.h"

#include <QtEndian>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/command_frames.h"
#include "common/unit_command_plan.h"
#include "common/unit_id_codec.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/viewer_service/viewer_host.h"

namespace portiva {

namespace {

// The 4-byte unit ID plus at least three more bytes of name and parameter.
constexpr int kMinDataSize = 7;
// How long after the command a unit reporting under the new ID is still taken as the renumbered
// old one.
constexpr qint64 kUnitIdChangeSeconds = 120;

}  // namespace

// delivery_ is declared after commands_, so the reference its callbacks use is already bound when
// they are built.
TViewerCommand::TViewerCommand(TUnitTable& units, TSettings& settings, TReceiverLog& log, TEventSounds& sounds,
                               const TClock& clock, TViewerUnitCommands& commands)
    : units_(units),
      settings_(settings),
      log_(log),
      clock_(clock),
      commands_(commands),
      delivery_(units, settings, log, sounds,
                [this](int unit, const QByteArray& frame) { commands_.SendToUnit(unit, frame); },
                [this] { commands_.CountSentCommand(); }) {}

TViewerCommand::Result TViewerCommand::DoViewerCommand(const QByteArray& data) {
  if (data.size() < kMinDataSize) return Result::Ignored;
  const quint32 id = qFromLittleEndian<quint32>(data.constData());
  // IDs above kMaxUnitId are dropped before they are used to index units_.
  if (id > quint32(kMaxUnitId)) return Result::Ignored;
  const int unit = int(id);
  QByteArray parameter = data.mid(4);
  // Without a NUL the name is empty and everything after the unit ID is the parameter.
  const QString name = QString::fromLatin1(FetchToNul(parameter));
  // A reference into the table: the lock ID from the plan is written back through it.
  TUnitStruct& u = units_[unit];
  if (name == command::kChangeUnitId) {
    // What arrived, as read: the value even when it is out of range.
    bool ok = false;
    // The new ID is read as hex, so "1A2B" gives 6699; text that does not parse is logged as 0.
    const int newUnit = QString::fromLatin1(parameter).trimmed().toInt(&ok, 16);
    log_.LogCommand(QStringLiteral("[Unit %1] Got unit id [%2]; iNewUnitNr [%3] for iUnitNr [%4]")
                        .arg(UnitIdText(unit), QString::fromLatin1(parameter))
                        .arg(ok ? newUnit : 0)
                        .arg(unit));
  }

  const QDateTime now = clock_.now();
  command::TCommandInputs in;
  in.path = command::TCommandPath::ViewerService;
  in.now = now;
  in.viewerData = parameter;
  in.lockPassPhrase = settings_.ConfigLockKey;
  // The planner sees the viewer-service path, the frame's parameter and the configured lock key,
  // and returns one kind of plan.
  const command::TCommandPlan plan = command::PlanUnitCommand(CommandUnitOf(unit, u), name, in);
  switch (plan.kind) {
    case command::TCommandPlan::Kind::Send: break;
    // LogRefusal decides whether a refusal counts as Refused or Ignored.
    case command::TCommandPlan::Kind::Refused: return LogRefusal(*plan.refusal);
    case command::TCommandPlan::Kind::Remove:
      log_.LogCommand(QStringLiteral("[Unit %1] VIEWER Cmd <%2> Account:(%3)").arg(UnitIdText(unit), name, u.account),
                      unit);
      // Reporting Removed lets the caller mark the devices as changed and repaint the grid.
      commands_.RemoveUnitFully(unit);
      return Result::Removed;
    case command::TCommandPlan::Kind::Ask:
    case command::TCommandPlan::Kind::Unknown: return Result::Ignored;  // not on this path
  }
  // The lock ID the plan keeps is stored on the unit before the frame goes out.
  if (plan.keepLockId) u.lockId = *plan.keepLockId;
  // With now at 10:00:00 the deadline is 10:02:00.
  if (plan.newUnit != 0) commands_.RecordUnitIdChange(plan.newUnit, unit, now.addSecs(kUnitIdChangeSeconds));
  // Every delivery outcome other than Sent is reported as Buffered.
  return delivery_.Deliver(unit, name, plan.data, false, u"VIEWER ", now) == TCommandDelivery::Result::Sent
             ? Result::Sent
             : Result::Buffered;
}

TViewerCommand::Result TViewerCommand::LogRefusal(const command::TCommandRefusal& r) {
  using command::TRefusalKind;
  const QString unit = UnitIdText(r.unit);
  switch (r.kind) {
    case TRefusalKind::LockStatusUnknown:
    case TRefusalKind::AlreadyLocked:
    case TRefusalKind::AlreadyUnlocked: {
      // For the lock command only the bracketed unit is named; the other form reuses %1 to name
      // the unit twice.
      const QString send = r.name == command::kLockConfig ? QStringLiteral("[Unit %1] VIEWER Send Cmd <%2>")
                                                          : QStringLiteral("[Unit %1] VIEWER Send Cmd <%2> to Unit %1");
      log_.LogCommand(send.arg(unit, r.name), r.unit);
      // Picks the explanation by refusal kind; both lines go to this unit's command log.
      const QString why =
          r.kind == TRefusalKind::LockStatusUnknown
              ? QStringLiteral("[Unit %1] is with unknown Config Status. Please run command \"Refresh Lock Status\" "
                               "before trying to lock/unlock device.")
          : r.kind == TRefusalKind::AlreadyLocked ? QStringLiteral("[Unit %1] is already locked.")
                                                  : QStringLiteral("[Unit %1] is already unlocked.");
      log_.LogCommand(why.arg(unit), r.unit);
      return Result::Refused;
    }
    case TRefusalKind::LockPassPhraseMissing:
      log_.LogCommand(QStringLiteral("[Unit %1] Can not proceed Cmd <%2> - \"Lock ID Pass phrase/code\" is required for "
                                     "\"Lock Configuration\" command. Go to Settings section to set \"Lock ID Pass "
                                     "phrase/code\".")
                          .arg(unit, r.name));
      return Result::Refused;
    case TRefusalKind::UnlockLockIdUnknown:
      log_.LogCommand(QStringLiteral("[Unit %1] Can not proceed Cmd <%2> - unknown \"Lock ID\" for this specified Unit. "
                                     "Please enter the correct \"Lock ID Pass phrase/code\" in the Settings tab, so "
                                     "Vantor could generate \"Lock ID\" and try to unlock device..")
                          .arg(unit, r.name));
      return Result::Refused;
    case TRefusalKind::AccountMissing:
      log_.LogCommand(QStringLiteral("[Unit %1] Can not proceed Cmd <%2> - missing Account number. Please run command "
                                     "\"Get automatic test\" to get Account ID.")
                          .arg(unit, r.name));
      return Result::Refused;
    case TRefusalKind::ImeiMissing:
      log_.LogCommand(QStringLiteral("[Unit %1] Can not proceed Cmd <%2> - missing device IMEI. Please run command "
                                     "\"Get Device Information\" to get device IMEI.")
                          .arg(unit, r.name));
      return Result::Refused;
    case TRefusalKind::InvalidAccount:
      log_.LogCommand(QStringLiteral("[Unit %1] VIEWER Cmd <%2> - invalid Account [%3]").arg(unit, r.name, r.value),
                      r.unit);
      return Result::Refused;
    case TRefusalKind::InvalidUnitId: return Result::Ignored;  // the "Got unit id" line said it all
    default: return Result::Refused;  // the viewer makes the other checks
  }
}

}  // namespace portiva
