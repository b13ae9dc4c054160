/*
 * Carries out the operator's commands to units. SendCMDu asks the command rules for a plan and
 * prompts for text when the plan asks. It shows refusals and hands a sendable plan to the delivery
 * step, which sends through the transport or buffers the command. Buffered entries go out
 * first-entry-only through SendCMDFromBuf, and custom lines take their own path. The
 * command-window queries read send times kept in the unit's record. Each of the five actions
 * reports a std::exception under its own name.
 */
#include "receiver/panel/unit_commands.h"

#include <exception>

#include "common/clock.h"
#include "common/command_frame_builder.h"
#include "common/command_frames.h"
#include "common/command_refusal_text.h"
#include "common/frame_format.h"
#include "common/unit_command_plan.h"
#include "common/unit_id_codec.h"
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

QString Text(const char* format) { return QString::fromLatin1(format); }

// The frame ID a finished frame carries (offsets 2..3, most significant first): what the unit's
// ACK of it will echo.
quint16 FrameIdOf(const QByteArray& frame) {
  // A frame too short to hold both bytes yields 0. Example: bytes 0x01 and 0x2C at the ID offset
  // give 0x012C = 300.
  if (frame.size() < frame::kFrameIdOffset + 2) return 0;
  return quint16(quint8(frame[frame::kFrameIdOffset]) << 8 | quint8(frame[frame::kFrameIdOffset + 1]));
}

bool IsLockCommand(const QString& name) { return name == command::kLockConfig || name == command::kUnlockConfig; }

// Custom commands have route texts of their own.
QString CustomRefusalText(const command::TCommandRefusal& refusal) {
  // UnknownChannel gets the transport text. Every other refusal kind gets the text for a unit not
  // heard from since start-up.
  const char* text = refusal.kind == command::TRefusalKind::UnknownChannel
                         ? "Unknown Transport protocol for Unit [%1]\r\nFirst you have to receive any new message from "
                           "this Unit\r\nOnly then it will be possible to send the command"
                         : "No One Message was received from Unit [%1] after StartUp\r\nFirst you have to receive any "
                           "new message from this Unit\r\nOnly then it will be possible to send the command";
  return Text(text).arg(UnitIdText(refusal.unit));
}

}  // namespace

// delivery_ is declared last, so services_ is already initialized when it is built. Its two
// callbacks reach the transport and the sent-commands counter through services_ each time they
// run.
TUnitCommands::TUnitCommands(const TPanelServices& services, TOperatorPrompts& prompts,
                             const TCustomCommands& customCommands)
    : services_(services),
      prompts_(prompts),
      customCommands_(customCommands),
      delivery_(services.units, services.settings, services.log, services.sounds,
                [this](int unit, const QByteArray& frame) { services_.transport.SendToUnit(unit, frame); },
                [this] { services_.status.IncSentCommands(); }) {}

void TUnitCommands::Refuse(const QString& text) {
  services_.sounds.PlayEventSound(kSoundRefusedOrNack);
  prompts_.Warning(text);
}

void TUnitCommands::SendCMDu(int unit, const QString& name) {
  try {
    // An ID outside the table's range is ignored, with no box and no report.
    if (!TUnitTable::IsValidId(unit)) return;
    TUnitStruct& u = services_.units[unit];
    const bool ctrl = prompts_.CtrlHeld();
    const QDateTime now = services_.clock.now();
    command::TCommandInputs in;
    in.now = now;
    // Holding Ctrl skips the plan's route checks, and the flag is also passed on to the delivery
    // step.
    in.skipRouteChecks = ctrl;
    in.lockPassPhrase = services_.settings.ConfigLockKey;
    in.unitInUse = [this](int other) { return services_.units.InUse(other); };
    in.accountInUse = [this](const QString& account) { return AccountExists(services_.units, account); };
    command::TCommandPlan plan = command::PlanUnitCommand(CommandUnitOf(unit, u), name, in);
    // When the plan needs operator text, the answer is fed back and the command planned again. A
    // cancelled prompt ends here. A second Ask fails the Send test below and ends as well.
    if (plan.kind == command::TCommandPlan::Kind::Ask) {
      in.typed = prompts_.AskText(plan.question.title, plan.question.prompt, plan.question.preset);
      if (!in.typed) return;
      plan = command::PlanUnitCommand(CommandUnitOf(unit, u), name, in);
    }
    if (plan.kind == command::TCommandPlan::Kind::Refused) {
      return Refuse(command::RefusalBoxText(*plan.refusal, command::TCommandPath::Operator));
    }
    if (plan.kind != command::TCommandPlan::Kind::Send) return;
    if (plan.keepLockId) u.lockId = *plan.keepLockId;
    // A unit-ID change waits 120 s for the first frame under the new ID. TakeIfDue hands back the
    // old ID only before that deadline.
    if (plan.newUnit != 0) pendingUnitIds_.Set(plan.newUnit, unit, now.addSecs(kUnitIdChangeSeconds));
    if (delivery_.Deliver(unit, name, plan.data, ctrl, u"", now) == TCommandDelivery::Result::Buffered) {
      services_.status.RequestGridRepaint();
    }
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

void TUnitCommands::BufferCommand(int unit, const QString& name, const QByteArray& frame) {
  // The entry is appended at the end, and SendCMDFromBuf reads only the first entry, so the oldest
  // entry is the one sent next.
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
    // The entry is read, not removed, so it stays first in the buffer.
    TBufferedCommand entry = ParseCommandBufferEntry(u.commandBuffer.first());
    // The time goes out as of sending, not as of composing.
    if (entry.name == command::kSetTime) {
      // The stored set-time frame is replaced by one built and finished with the current time.
      entry.frame = services_.FinishFrame(unit, BuildSetTimeFrame(unit, now), true);
    }
    // An entry without a frame sends nothing and leaves lastBufferedSendTime unchanged, so
    // BufferedSendPending starts no window for it.
    if (entry.frame.isEmpty()) return;
    services_.transport.SendToUnit(unit, entry.frame);
    services_.status.IncSentCommands();
    const quint16 frameId = FrameIdOf(entry.frame);
    services_.log.LogCommand(Text("Send Buf-Cmd <%1> to Unit %2 [Frame ID: %3]")
                                 .arg(entry.name, UnitIdText(unit), QString::number(frameId)),
                             unit);
    // For a lock or unlock command, the record keeps the frame ID that the unit's ACK will echo.
    if (IsLockCommand(entry.name)) u.lockCommandFrameId = frameId;
    // This starts the 31 s window that BufferedSendPending and InCommandWindow test.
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
    const TCustomCommandLine parsed = Parse_SLcc_Line(customCommands_.Line(line));
    const command::TCommandPlan plan = command::PlanCustomCommand(CommandUnitOf(unit, u), parsed.payload, ctrl);
    // The refusal is checked before the line's validity, so a refused invalid line still shows the
    // box. An invalid line that passes the plan returns silently.
    if (plan.kind == command::TCommandPlan::Kind::Refused) return Refuse(CustomRefusalText(*plan.refusal));
    if (!parsed.valid) return;
    const QByteArray frame = services_.FinishFrame(unit, plan.data, true);
    // With Ctrl held, the finished frame is buffered under the line's caption instead of being
    // sent.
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
    if (!prompts_.Confirm(command::DeleteQuestionText(unit))) return;
    // The account is read before RemoveUnitFully, so the log line still carries it.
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
  // An invalid time means nothing has been sent from the buffer yet. Example: sent at 10:00:00 and
  // now 10:00:30 gives 30,000 ms < 31,000, so the send is pending. At 10:00:31 the gap is 31,000
  // ms and it no longer is.
  return !u.commandBuffer.isEmpty() && u.lastBufferedSendTime.isValid() &&
         u.lastBufferedSendTime.msecsTo(services_.clock.now()) < kCommandWindowMs;
}

bool TUnitCommands::InCommandWindow(int unit) const {
  if (!TUnitTable::IsValidId(unit)) return false;
  const TUnitStruct& u = services_.units[unit];
  // The window is open while either a buffered send or a direct command (lastCommandTime, when
  // valid) is under 31 s old.
  return BufferedSendPending(unit) ||
         (u.lastCommandTime.isValid() && u.lastCommandTime.msecsTo(services_.clock.now()) < kCommandWindowMs);
}

}  // namespace portiva
