#include "common/unit_command_plan.h"

#include "common/command_frame_builder.h"
#include "common/command_frames.h"
#include "common/device_row.h"
#include "common/frame_fields.h"
#include "common/lock_id.h"
#include "common/unit_id_codec.h"

namespace portiva::command {

namespace {

using Kind = TCommandPlan::Kind;

TCommandPlan Send(QByteArray data) {
  TCommandPlan plan;
  plan.kind = Kind::Send;
  plan.data = std::move(data);
  return plan;
}

TCommandPlan Refuse(TRefusalKind kind, const TCommandUnit& u, const QString& name, const QString& value = {},
                    int newUnit = 0) {
  TCommandPlan plan;
  plan.kind = Kind::Refused;
  plan.refusal = TCommandRefusal{kind, u.unit, name, value, newUnit};
  return plan;
}

TCommandPlan Ask(const QString& title, const QString& prompt, const QString& preset) {
  TCommandPlan plan;
  plan.kind = Kind::Ask;
  plan.question = {title, prompt, preset};
  return plan;
}

// The window refuses a unit it cannot reach (Ctrl sends anyway, into the buffer); the viewer only
// knows that SMS units take no commands, and lets its "Delete" through; a viewer's command reaches
// the receiver already checked.
std::optional<TRefusalKind> RouteRefusal(const TCommandUnit& u, const QString& name, const TCommandInputs& in) {
  switch (in.path) {
    case TCommandPath::Operator:
      if (in.skipRouteChecks) return std::nullopt;
      if (u.channel == kChannelUnknown) return TRefusalKind::UnknownChannel;
      if (u.channel == kChannelSms) return TRefusalKind::SmsChannel;
      if (!u.hasRoute) return TRefusalKind::NoRoute;
      return std::nullopt;
    case TCommandPath::Viewer:
      if (u.channel == kChannelSms && name != kRemoveUnit) return TRefusalKind::SmsChannel;
      return std::nullopt;
    case TCommandPath::ViewerService: return std::nullopt;
  }
  return std::nullopt;
}

// "Lock Config" and "Unlock Config". The viewer checks the status only: the receiver composes
// the frame, since only it keeps the pass phrase and the Lock ID.
TCommandPlan PlanLock(const TCommandUnit& u, const QString& name, const TCommandInputs& in) {
  const bool lock = name == kLockConfig;
  if (u.lockStatus == kLockUnknown) return Refuse(TRefusalKind::LockStatusUnknown, u, name);
  if (lock && u.lockStatus == kLockLocked) return Refuse(TRefusalKind::AlreadyLocked, u, name);
  if (!lock && u.lockStatus == kLockUnlocked) return Refuse(TRefusalKind::AlreadyUnlocked, u, name);
  if (in.path == TCommandPath::Viewer) return Send(lock ? QByteArrayLiteral("lock") : QByteArrayLiteral("unlock"));
  // Unlocking with the kept Lock ID needs nothing else: it is the ID the unit was locked with.
  if (!lock && u.lockId != 0) return Send(BuildConfigLockFrame(u.unit, false, u.lockId));
  if (in.lockPassPhrase.isEmpty()) {
    return Refuse(lock ? TRefusalKind::LockPassPhraseMissing : TRefusalKind::UnlockLockIdUnknown, u, name);
  }
  if (u.account.isEmpty()) return Refuse(TRefusalKind::AccountMissing, u, name);
  if (u.imei.isEmpty()) return Refuse(TRefusalKind::ImeiMissing, u, name);
  const quint32 lockId = LockId(u.account, u.imei, in.lockPassPhrase);
  TCommandPlan plan = Send(BuildConfigLockFrame(u.unit, lock, lockId));
  // A computed unlock ID is for this command only: the record keeps none after an unlock.
  if (lock) plan.keepLockId = lockId;
  return plan;
}

// The answer to a change command's question: asked for on the two paths that face an operator;
// the service takes what the viewer sent.
std::optional<QString> Answer(const TCommandInputs& in) {
  if (in.path == TCommandPath::ViewerService) return QString::fromLatin1(in.viewerData);
  return in.typed;
}

// 1..FFFF as typed (hexadecimal, blanks around it trimmed); 0 for anything else.
int NewUnitOf(const QString& trimmed) {
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok, 16);
  return ok && value >= 1 && value <= kMaxUnitId ? int(value) : 0;
}

TCommandPlan PlanChangeUnitId(const TCommandUnit& u, const QString& name, const TCommandInputs& in) {
  const bool checked = in.path != TCommandPath::ViewerService;
  if (checked && u.imei.size() != kImeiChars) return Refuse(TRefusalKind::ImeiUnknown, u, name);
  const std::optional<QString> answer = Answer(in);
  if (!answer) return Ask(name, QStringLiteral("Type New UnitID [0001..FFFF]"), UnitIdText(u.unit));
  const QString typed = answer->trimmed();
  const int newUnit = NewUnitOf(typed);
  if (newUnit == 0) return Refuse(TRefusalKind::InvalidUnitId, u, name, typed);
  if (checked && in.unitInUse && in.unitInUse(newUnit)) return Refuse(TRefusalKind::UnitIdInUse, u, name, {}, newUnit);
  TCommandPlan plan = Send(in.path == TCommandPath::Viewer ? typed.toLatin1()
                                                            : BuildChangeUnitIdFrame(u.unit, u.imei, newUnit));
  plan.newUnit = newUnit;
  return plan;
}

TCommandPlan PlanChangeAccount(const TCommandUnit& u, const QString& name, const TCommandInputs& in) {
  const bool checked = in.path != TCommandPath::ViewerService;
  if (checked && u.imei.size() != kImeiChars) return Refuse(TRefusalKind::ImeiUnknown, u, name);
  if (checked && u.account.size() == kLongAccountChars) return Refuse(TRefusalKind::AccountLocked, u, name, u.account);
  const std::optional<QString> answer = Answer(in);
  if (!answer) return Ask(name, QStringLiteral("Type New AccountID [0001..FFFF]"), u.account);
  const QString typed = answer->trimmed();
  // The frame holds four characters: a longer account would reach the unit cut short, past the
  // check that no other unit has it.
  if (!IsNewAccountText(typed)) return Refuse(TRefusalKind::InvalidAccount, u, name, typed);
  // The window keeps and compares accounts in upper case; viewers send them as typed.
  const QString account = in.path == TCommandPath::Operator ? typed.toUpper() : typed;
  if (checked && in.accountInUse && in.accountInUse(account)) return Refuse(TRefusalKind::AccountInUse, u, name, account);
  return Send(in.path == TCommandPath::Viewer ? account.toLatin1() : BuildChangeAccountFrame(u.unit, u.imei, account));
}

}  // namespace

TCommandUnit CommandUnitOf(const TDeviceRow& row) {
  TCommandUnit u;
  u.unit = row.unit;
  u.channel = row.channel;
  u.account = row.account;
  u.imei = row.imei;
  u.lockStatus = row.lockStatus;
  return u;
}

TCommandPlan PlanUnitCommand(const TCommandUnit& u, const QString& name, const TCommandInputs& in) {
  if (const std::optional<TRefusalKind> route = RouteRefusal(u, name, in)) return Refuse(*route, u, name);
  if (name == kLockConfig || name == kUnlockConfig) return PlanLock(u, name, in);
  if (name == kChangeUnitId) return PlanChangeUnitId(u, name, in);
  if (name == kChangeAccount) return PlanChangeAccount(u, name, in);
  if (name == kRemoveUnit) {
    if (in.path == TCommandPath::Viewer) return Send(QByteArrayLiteral("remove"));
    if (in.path == TCommandPath::ViewerService) {
      TCommandPlan remove;
      remove.kind = Kind::Remove;
      return remove;
    }
    return {};
  }
  // Ordinary commands: the viewer built the frame a viewer's command carries.
  if (in.path == TCommandPath::ViewerService) return Send(in.viewerData);
  QByteArray frame = SimpleCommandFrame(name, u.unit, in.now);
  return frame.isEmpty() ? TCommandPlan{} : Send(std::move(frame));
}

TCommandPlan PlanCustomCommand(const TCommandUnit& u, QByteArrayView payload, bool skipRouteChecks) {
  if (!skipRouteChecks && u.channel == kChannelUnknown) return Refuse(TRefusalKind::UnknownChannel, u, {});
  if (!skipRouteChecks && !u.hasRoute) return Refuse(TRefusalKind::NoRoute, u, {});
  return Send(BuildCustomCommandFrame(u.unit, payload));
}

}  // namespace portiva::command
