// The unit-command rules of every path: commands x unit states -> the bytes sent, the refusal,
// the question asked, or nothing.
#include "common/unit_command_plan.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/command_frames.h"
#include "common/device_row.h"
#include "common/lock_id.h"

namespace portiva::command {
namespace {

using Path = TCommandPath;

const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));  // 18 03 05 0E 07 09
const QString kImei = QStringLiteral("356938035643809");     // 33 35 36 39 33 38 30 33 35 36 34 33 38 30 39
// The IMEI's ASCII digits as one hex string, as the Change UnitID and Change Account frames carry
// them.
constexpr const char* kImeiHex = "333536393338303335363433383039";

// Unit 1234 (digits 04 03 02 01) over TCP, unlocked, with account and IMEI: nothing refuses it.
TCommandUnit Ready() {
  TCommandUnit u;
  u.unit = 0x1234;
  u.channel = 1;
  u.account = QStringLiteral("AB12");
  u.imei = kImei;
  // Status 1 is unlocked: Lock Config passes and Unlock Config is refused with AlreadyUnlocked.
  u.lockStatus = 1;
  return u;
}

// Lock IDs travel least significant byte first, so 0x11223344 becomes "44332211", as in the unlock
// case below.
QString LittleEndianHex(quint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return QString::fromLatin1(bytes.toHex().toUpper());
}

// Gives each refusal kind its name for Outcome's line; "?" only for a value outside the enum.
QString KindName(TRefusalKind kind) {
  switch (kind) {
    case TRefusalKind::UnknownChannel: return QStringLiteral("UnknownChannel");
    case TRefusalKind::SmsChannel: return QStringLiteral("SmsChannel");
    case TRefusalKind::NoRoute: return QStringLiteral("NoRoute");
    case TRefusalKind::LockStatusUnknown: return QStringLiteral("LockStatusUnknown");
    case TRefusalKind::AlreadyLocked: return QStringLiteral("AlreadyLocked");
    case TRefusalKind::AlreadyUnlocked: return QStringLiteral("AlreadyUnlocked");
    case TRefusalKind::LockPassPhraseMissing: return QStringLiteral("LockPassPhraseMissing");
    case TRefusalKind::UnlockLockIdUnknown: return QStringLiteral("UnlockLockIdUnknown");
    case TRefusalKind::AccountMissing: return QStringLiteral("AccountMissing");
    case TRefusalKind::ImeiMissing: return QStringLiteral("ImeiMissing");
    case TRefusalKind::ImeiUnknown: return QStringLiteral("ImeiUnknown");
    case TRefusalKind::AccountLocked: return QStringLiteral("AccountLocked");
    case TRefusalKind::InvalidUnitId: return QStringLiteral("InvalidUnitId");
    case TRefusalKind::UnitIdInUse: return QStringLiteral("UnitIdInUse");
    case TRefusalKind::InvalidAccount: return QStringLiteral("InvalidAccount");
    case TRefusalKind::AccountInUse: return QStringLiteral("AccountInUse");
  }
  return QStringLiteral("?");
}

// One line per outcome: "send HEX" (or "send 'text'" for the viewer's texts), "refused Kind value",
// "ask title|prompt|preset", "unknown", "remove".
QString Outcome(const TCommandPlan& plan) {
  switch (plan.kind) {
    case TCommandPlan::Kind::Send: {
      // Frames always hold zero bytes; the viewer's texts are printable.
      const bool text = std::all_of(plan.data.begin(), plan.data.end(), [](char c) { return c >= ' ' && c <= '~'; });
      return QStringLiteral("send ") +
             (text ? QStringLiteral("'%1'").arg(QString::fromLatin1(plan.data))
                   : QString::fromLatin1(plan.data.toHex().toUpper()));
    }
    case TCommandPlan::Kind::Refused: {
      const TCommandRefusal& r = *plan.refusal;
      // Value and new unit are appended only when set, giving e.g. "refused InvalidUnitId 10000"
      // or plain "refused NoRoute".
      QString line = QStringLiteral("refused ") + KindName(r.kind);
      if (!r.value.isEmpty()) line += QLatin1Char(' ') + r.value;
      // newUnit is printed in lower-case hex without padding.
      if (r.newUnit != 0) line += QLatin1Char(' ') + QString::number(r.newUnit, 16);
      return line;
    }
    case TCommandPlan::Kind::Ask:
      // Title, prompt and preset joined by "|", e.g. "ask Change UnitID|Type New UnitID
      // [0001..FFFF]|1234".
      return QStringLiteral("ask %1|%2|%3").arg(plan.question.title, plan.question.prompt, plan.question.preset);
    case TCommandPlan::Kind::Unknown: return QStringLiteral("unknown");
    case TCommandPlan::Kind::Remove: return QStringLiteral("remove");
  }
  return {};
}

// what labels a failure; state, if set, edits the ready unit and the inputs before planning;
// expected is the line Outcome must give.
struct Case {
  const char* what;
  Path path;
  const char* name;
  std::function<void(TCommandUnit&, TCommandInputs&)> state;
  QString expected;
};

// Every case starts from Ready(), kNow, pass phrase "k", unit 0x0007 reported in use and account
// "CAFE" reported in use; the case's state may then override any of these.
TCommandPlan Plan(const Case& c) {
  TCommandUnit u = Ready();
  TCommandInputs in;
  in.path = c.path;
  in.now = kNow;
  in.lockPassPhrase = QStringLiteral("k");
  in.unitInUse = [](int unit) { return unit == 0x0007; };
  in.accountInUse = [](const QString& account) { return account == QLatin1String("CAFE"); };
  if (c.state) c.state(u, in);
  return PlanUnitCommand(u, QString::fromLatin1(c.name), in);
}

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Outcome(Plan(c)), c.expected) << c.what;
}

// Channel 0 is the unknown channel and 3 is SMS; Ready's channel 1 passes the route checks.
const auto kUnknownChannel = [](TCommandUnit& u, TCommandInputs&) { u.channel = 0; };
const auto kSms = [](TCommandUnit& u, TCommandInputs&) { u.channel = 3; };
const auto kNoRoute = [](TCommandUnit& u, TCommandInputs&) { u.hasRoute = false; };
// Typed sets the answer typed into a question on the window or viewer; Sent sets viewerData, the
// bytes the viewer service receives.
const auto Typed = [](const char* text) {
  return [text](TCommandUnit&, TCommandInputs& in) { in.typed = QString::fromLatin1(text); };
};
const auto Sent = [](const char* text) {
  return [text](TCommandUnit&, TCommandInputs& in) { in.viewerData = QByteArray(text); };
};
// Status 0 is unknown, 1 unlocked, 2 locked, and 3 is treated as unlocked by Lock Config; lockId
// is the kept Lock ID, 0 when none.
const auto Lock = [](int status, quint32 lockId = 0) {
  return [status, lockId](TCommandUnit& u, TCommandInputs&) {
    u.lockStatus = status;
    u.lockId = lockId;
  };
};

TEST(UnitCommandPlan, OrdinaryCommandsBuildTheirFramesOnTheWindowAndViewerPaths) {
  // The same names give the same frames on both paths. In "DoClose2" the byte after the digits is
  // 01 for close (00 for open), then the zero-based output 01, or FF for All; bypass has no
  // close/open byte. "Set Time" appends 18 03 05 0E 07 09 from kNow.
  for (const Path path : {Path::Operator, Path::Viewer}) {
    Check({
        {"ping", path, "Get Ping", {}, "send 2400000004030201"},
        {"set time", path, "Set Time", {}, "send 2A000000040302011803050E0709"},
        {"arm 2", path, "DoClose2", {}, "send 27000000040302010101"},
        {"disarm all", path, "DoOpenAll", {}, "send 270000000403020100FF"},
        {"bypass 4", path, "DoBypass4", {}, "send 2E0000000403020103"},
        {"no such name", path, "Get Pong", {}, "unknown"},
        {"names compare exactly", path, "get ping", {}, "unknown"},
    });
  }
  // Remove Unit is unknown on the window, while the viewer sends 'remove' and the service returns
  // a remove plan.
  Check({{"the window has no remove", Path::Operator, "Remove Unit", {}, "unknown"}});
}

TEST(UnitCommandPlan, RouteChecksDifferByWhatEachPathKnows) {
  // The window refuses unknown channels, SMS and missing routes before it looks the name up, hence
  // SmsChannel for "Get Pong". The viewer refuses SMS before the lock status but passes an unknown
  // channel, and the service passes SMS.
  Check({
      {"window: unknown channel", Path::Operator, "Get Ping", kUnknownChannel, "refused UnknownChannel"},
      {"window: SMS", Path::Operator, "Get Ping", kSms, "refused SmsChannel"},
      {"window: no route", Path::Operator, "Get Ping", kNoRoute, "refused NoRoute"},
      {"window: route checked before the name", Path::Operator, "Get Pong", kSms, "refused SmsChannel"},
      {"window with Ctrl: SMS",
       Path::Operator,
       "Get Ping",
       [](TCommandUnit& u, TCommandInputs& in) {
         u.channel = 3;
         // skipRouteChecks, the window's Ctrl case, lets the ping reach an SMS unit.
         in.skipRouteChecks = true;
       },
       "send 2400000004030201"},
      {"viewer: SMS", Path::Viewer, "Get Ping", kSms, "refused SmsChannel"},
      {"viewer: SMS before the lock status", Path::Viewer, "Lock Config", kSms, "refused SmsChannel"},
      {"viewer: an SMS unit can be deleted", Path::Viewer, "Remove Unit", kSms, "send 'remove'"},
      {"viewer: unknown channel passes", Path::Viewer, "Get Ping", kUnknownChannel, "send 2400000004030201"},
      {"service: SMS passes", Path::ViewerService, "Get Ping",
       [](TCommandUnit& u, TCommandInputs& in) {
         u.channel = 3;
         // The service sends the frame the viewer built, so the case has to supply it.
         in.viewerData = QByteArray::fromHex("2400000004030201");
       },
       "send 2400000004030201"},
  });
}

TEST(UnitCommandPlan, LockAndUnlockFollowTheStatusThenNeedTheLockIdParts) {
  // The Lock ID Ready's account, IMEI and pass phrase "k" give, as little-endian hex.
  const QString lockId = LittleEndianHex(LockId(QStringLiteral("AB12"), kImei, QStringLiteral("k")));
  for (const Path path : {Path::Operator, Path::ViewerService}) {
    // Lock frame: 35, the unit digits, 01 for lock or 00 for unlock, then the four Lock ID bytes.
    Check({
        {"lock: status unknown", path, "Lock Config", Lock(0), "refused LockStatusUnknown"},
        {"lock: locked", path, "Lock Config", Lock(2), "refused AlreadyLocked"},
        {"lock: no pass phrase", path, "Lock Config",
         [](TCommandUnit&, TCommandInputs& in) { in.lockPassPhrase.clear(); }, "refused LockPassPhraseMissing"},
        {"lock: no account", path, "Lock Config", [](TCommandUnit& u, TCommandInputs&) { u.account.clear(); },
         "refused AccountMissing"},
        {"lock: no IMEI", path, "Lock Config", [](TCommandUnit& u, TCommandInputs&) { u.imei.clear(); },
         "refused ImeiMissing"},
        {"lock: a status of 3 counts as unlocked", path, "Lock Config", Lock(3),
         "send 350000000403020101" + lockId},
        {"unlock: status unknown", path, "Unlock Config", Lock(0), "refused LockStatusUnknown"},
        {"unlock: unlocked", path, "Unlock Config", Lock(1), "refused AlreadyUnlocked"},
        {"unlock: the kept Lock ID needs no pass phrase", path, "Unlock Config",
         [](TCommandUnit& u, TCommandInputs& in) {
           u.lockStatus = 2;
           u.lockId = 0x11223344;
           in.lockPassPhrase.clear();
         },
         "send 350000000403020100" "44332211"},
        {"unlock: neither Lock ID nor pass phrase", path, "Unlock Config",
         [](TCommandUnit& u, TCommandInputs& in) {
           u.lockStatus = 2;
           in.lockPassPhrase.clear();
         },
         "refused UnlockLockIdUnknown"},
        {"unlock: no account", path, "Unlock Config",
         [](TCommandUnit& u, TCommandInputs&) {
           u.lockStatus = 2;
           u.account.clear();
         },
         "refused AccountMissing"},
    });
  }
  // The viewer checks the status, then sends only the text 'lock' or 'unlock' and computes no Lock
  // ID.
  Check({
      {"viewer: lock", Path::Viewer, "Lock Config", {}, "send 'lock'"},
      {"viewer: lock, locked", Path::Viewer, "Lock Config", Lock(2), "refused AlreadyLocked"},
      {"viewer: unlock", Path::Viewer, "Unlock Config", Lock(2), "send 'unlock'"},
      {"viewer: unlock, status unknown", Path::Viewer, "Unlock Config", Lock(0), "refused LockStatusUnknown"},
  });
}

TEST(UnitCommandPlan, LockKeepsItsComputedLockIdAndUnlockKeepsNone) {
  TCommandUnit u = Ready();
  TCommandInputs in;
  in.lockPassPhrase = QStringLiteral("k");
  const quint32 expected = LockId(u.account, u.imei, in.lockPassPhrase);
  const TCommandPlan lock = PlanUnitCommand(u, kLockConfig, in);
  ASSERT_EQ(lock.kind, TCommandPlan::Kind::Send);
  // keepLockId returns the computed ID so the caller can store it for a later unlock.
  EXPECT_EQ(lock.keepLockId, expected);
  EXPECT_EQ(lock.data.toHex().toUpper(), "350000000403020101" + LittleEndianHex(expected));
  // Marked locked so unlock passes the status check. lockId is still 0, so the ID is computed
  // again from the pass phrase and none is kept.
  u.lockStatus = 2;
  const TCommandPlan unlock = PlanUnitCommand(u, kUnlockConfig, in);
  EXPECT_EQ(unlock.data.toHex().toUpper(), "350000000403020100" + LittleEndianHex(expected));
  EXPECT_EQ(unlock.keepLockId, std::nullopt);
}

TEST(UnitCommandPlan, ChangeUnitIdAsksThenChecksTheAnswer) {
  // Frame: 2B, the unit digits, the IMEI's ASCII, then the new ID as four digit bytes, least
  // significant first. " 0abc " is trimmed to 0x0ABC, giving 0C 0B 0A 00.
  const QString frame = QStringLiteral("send 2B00000004030201") + QLatin1String(kImeiHex);
  for (const Path path : {Path::Operator, Path::Viewer}) {
    const bool viewer = path == Path::Viewer;
    Check({
        {"IMEI unknown", path, "Change UnitID", [](TCommandUnit& u, TCommandInputs&) { u.imei.chop(1); },
         "refused ImeiUnknown"},
        {"asks", path, "Change UnitID", {}, "ask Change UnitID|Type New UnitID [0001..FFFF]|1234"},
        {"valid", path, "Change UnitID", Typed(" 0abc "), viewer ? QStringLiteral("send '0abc'") : frame + "0C0B0A00"},
        {"zero", path, "Change UnitID", Typed("0"), "refused InvalidUnitId 0"},
        {"too big", path, "Change UnitID", Typed("10000"), "refused InvalidUnitId 10000"},
        {"not hex", path, "Change UnitID", Typed("zz"), "refused InvalidUnitId zz"},
        {"empty", path, "Change UnitID", Typed(" "), "refused InvalidUnitId"},
        {"in use", path, "Change UnitID", Typed("7"), "refused UnitIdInUse 7"},
    });
  }
  // The viewer checked its answer against its table; the receiver takes the ID it sent.
  Check({
      {"service: valid", Path::ViewerService, "Change UnitID", Sent(" 0abc "), frame + "0C0B0A00"},
      {"service: in use is the viewer's check", Path::ViewerService, "Change UnitID", Sent("7"), frame + "07000000"},
      {"service: IMEI is the viewer's check", Path::ViewerService, "Change UnitID",
       [](TCommandUnit& u, TCommandInputs& in) {
         u.imei.clear();
         in.viewerData = "7";
       },
       "send 2B00000004030201" + QString(30, QLatin1Char('0')) + "07000000"},
      {"service: invalid", Path::ViewerService, "Change UnitID", Sent("10000"), "refused InvalidUnitId 10000"},
  });
  TCommandInputs in;
  in.typed = QStringLiteral("FFFF");
  // newUnit carries the accepted ID, so FFFF, the top of the range, is accepted.
  EXPECT_EQ(PlanUnitCommand(Ready(), kChangeUnitId, in).newUnit, 0xFFFF);
}

TEST(UnitCommandPlan, ChangeAccountTakesFourHexDigitsThatNoOtherUnitHas) {
  // Frame: 34, the unit digits, the IMEI's ASCII, then the new account's four characters as ASCII,
  // so "5678" gives 35 36 37 38.
  const QString frame = QStringLiteral("send 3400000004030201") + QLatin1String(kImeiHex);
  for (const Path path : {Path::Operator, Path::Viewer}) {
    const bool viewer = path == Path::Viewer;
    Check({
        {"IMEI unknown", path, "Change Account", [](TCommandUnit& u, TCommandInputs&) { u.imei.clear(); },
         "refused ImeiUnknown"},
        {"locked account", path, "Change Account",
         [](TCommandUnit& u, TCommandInputs&) { u.account = QStringLiteral("0000AB12"); },
         "refused AccountLocked 0000AB12"},
        {"asks", path, "Change Account", {}, "ask Change Account|Type New AccountID [0001..FFFF]|AB12"},
        {"valid", path, "Change Account", Typed(" 5678 "), viewer ? QStringLiteral("send '5678'") : frame + "35363738"},
        {"eight digits", path, "Change Account", Typed("5678ABCD"), "refused InvalidAccount 5678ABCD"},
        {"not hex", path, "Change Account", Typed("56G8"), "refused InvalidAccount 56G8"},
        {"in use", path, "Change Account", Typed("CAFE"), "refused AccountInUse CAFE"},
        // The window keeps accounts in upper case; the viewer sends and compares what was typed.
        {"lower case", path, "Change Account", Typed("cafe"),
         viewer ? QStringLiteral("send 'cafe'") : QStringLiteral("refused AccountInUse CAFE")},
    });
  }
  Check({
      {"service: valid as sent", Path::ViewerService, "Change Account", Sent(" ab12 "), frame + "61623132"},
      {"service: invalid", Path::ViewerService, "Change Account", Sent("567"), "refused InvalidAccount 567"},
      {"service: in use is the viewer's check", Path::ViewerService, "Change Account", Sent("CAFE"),
       frame + "43414645"},
  });
}

TEST(UnitCommandPlan, TheServiceSendsTheViewersFrameAndRemovesOnRequest) {
  // The service sends viewerData unchanged whatever the name, even an empty one; only Remove Unit
  // yields a remove plan.
  Check({
      {"ordinary", Path::ViewerService, "Get Ping", Sent("\x24\x01"), "send 2401"},
      {"no name", Path::ViewerService, "", Sent("\x24\x02"), "send 2402"},
      {"remove", Path::ViewerService, "Remove Unit", {}, "remove"},
  });
}

TEST(UnitCommandPlan, CustomCommandsPassSmsUnitsButNeedARoute) {
  // Custom frame: 2D, the unit digits, then the payload. SMS passes, a missing route or an unknown
  // channel is refused, and true as the third argument skips both checks.
  TCommandUnit u = Ready();
  const QByteArray payload = QByteArray::fromHex("00A1");
  EXPECT_EQ(Outcome(PlanCustomCommand(u, payload, false)), "send 2D0000000403020100A1");
  u.channel = 3;
  EXPECT_EQ(Outcome(PlanCustomCommand(u, payload, false)), "send 2D0000000403020100A1");
  u.hasRoute = false;
  EXPECT_EQ(Outcome(PlanCustomCommand(u, payload, false)), "refused NoRoute");
  u.channel = 0;
  EXPECT_EQ(Outcome(PlanCustomCommand(u, payload, false)), "refused UnknownChannel");
  EXPECT_EQ(Outcome(PlanCustomCommand(u, payload, true)), "send 2D0000000403020100A1");
}

TEST(UnitCommandPlan, TheViewersRowGivesWhatTheRulesRead) {
  TDeviceRow row;
  row.unit = 0x0042;
  row.channel = 3;
  row.account = QStringLiteral("AB12");
  row.imei = kImei;
  row.lockStatus = 2;
  // CommandUnitOf copies unit, channel, account, IMEI and lock status; lockId starts at 0, meaning
  // no kept Lock ID.
  const TCommandUnit u = CommandUnitOf(row);
  EXPECT_EQ(u.unit, 0x0042);
  EXPECT_EQ(u.channel, 3);
  EXPECT_EQ(u.account, row.account);
  EXPECT_EQ(u.imei, row.imei);
  EXPECT_EQ(u.lockStatus, 2);
  EXPECT_EQ(u.lockId, 0u);
}

}  // namespace
}  // namespace portiva::command
