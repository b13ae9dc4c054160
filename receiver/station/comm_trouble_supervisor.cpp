/*
 * Watches how long each in-use unit has been silent and raises up to three comm-trouble levels,
 * sending trouble events through sendToMs_. When the unit is heard again, one restore is sent.
 * CheckCommSt runs Pass, Pass calls CheckUnit for each unit still missing a level, and CheckUnit
 * calls RaiseLevel for each threshold crossed; Restore clears the bits again. troublesThisPass_
 * counts the levels raised in one pass and turns flood mode on and off. While flood mode is on,
 * raised levels are only logged, and floodTrouble keeps the later restore silent. WriteTroubleBits
 * stores and reports every change of troubleBits.
 */
#include "receiver/station/comm_trouble_supervisor.h"

#include "common/clock.h"
#include "common/frame_fields.h"
#include "common/unit_id_codec.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"

#include <limits>

namespace portiva {

namespace {

// Milliseconds since the epoch: a silence is measured between instants, so a clock change neither
// adds an hour to it (a false trouble in spring) nor takes one away (a late trouble in autumn).
qint64 InstantMs(const QDateTime& t) {
  // Using min/2 rather than min keeps nowMs minus this from overflowing, while the silence still
  // comes out huge, so every enabled threshold is crossed.
  if (!t.isValid()) return std::numeric_limits<qint64>::min() / 2;  // never: silent since forever
  return t.toMSecsSinceEpoch();
}

// A text for the important log that asks for a blank line before it and ends its line itself.
QString Marked(const QString& text) { return QChar(0) + text + QStringLiteral("\r\n"); }

bool IsNoAccount(const QString& account) {
  return account == QLatin1String("FFFF") || account == QLatin1String("FFFFFFFF");
}

}  // namespace

TCommTroubleSupervisor::TCommTroubleSupervisor(TUnitTable& units, TSettings& settings, TUnitDatabase& database,
                                               TReceiverLog& log, const TClock& clock, const QDateTime& startTime,
                                               SendToMs sendToMs, TCommTroubleHooks& hooks)
    : units_(units),
      settings_(settings),
      database_(database),
      log_(log),
      clock_(clock),
      startTime_(startTime),
      sendToMs_(std::move(sendToMs)),
      hooks_(hooks) {}

void TCommTroubleSupervisor::CheckCommSt() {
  // Catching std::exception logs a failed pass and leaves the next call free to run a fresh one.
  try {
    Pass();
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("CheckCommSt"), e);
  }
}

void TCommTroubleSupervisor::Pass() {
  // Reset for each pass, so the flood tests count only the troubles raised in this pass.
  troublesThisPass_ = 0;
  // This runs before the start-up delay check, so last test times are shifted even during the
  // delay.
  if (settings_.DaylightSavingTime && hooks_.IsSummerTimeJump()) {
    log_.LogImportant(QStringLiteral("Gone to SummerTime!!"), -1);
    hooks_.AllUnits_IncLastTestTime1H();
  }
  const QDateTime now = clock_.now();
  const qint64 delay = settings_.CommTrStartUpDelay;
  // The 10 s slack lets a pass run just before the delay ends: with a 5-minute delay, a pass 290 s
  // after start already checks units.
  if (delay != 0 && startTime_.secsTo(now) < delay * 60 - 10) return;

  const qint64 nowMs = InstantMs(now);
  for (int unit = 0; unit < TUnitTable::size(); ++unit) {
    const TUnitStruct& u = units_[unit];
    // A unit with all three levels raised has nothing left to raise, so it is skipped.
    if (u.inUse != 1 || (u.troubleBits & kAllLevels) == kAllLevels) continue;
    CheckUnit(unit, nowMs);
  }

  // Flood mode ends once a pass raises no more than CTFlood_AmountOfRestTroubles levels, or when
  // CTFlood_AmountOfTroubles is 0.
  if (floodMode_ && (troublesThisPass_ <= settings_.CTFlood_AmountOfRestTroubles ||
                     settings_.CTFlood_AmountOfTroubles == 0)) {
    floodMode_ = false;
    log_.LogImportant(Marked(QStringLiteral("-= CTFlood Mode OFF =-")), -1);
    SendFloodEvent(false);
  }
}

void TCommTroubleSupervisor::CheckUnit(int unit, qint64 nowMs) {
  TUnitStruct& u = units_[unit];
  // qAbs also counts a last test time in the future as silence, so a time 20 minutes ahead gives
  // 20.
  const qint64 minutes = qAbs(nowMs - InstantMs(u.lastTestTime)) / 60'000;
  const auto& thresholds = settings_.UnitCommTrouble[quint16(unit)];
  QString account;  // made only when a level is raised
  for (int level = 1; level <= kLevels; ++level) {
    const qint32 threshold = thresholds[level - 1];
    const quint8 bit = quint8(1u << (level - 1));
    // A threshold of 0 or less turns the level off. With thresholds 30, 60 and 0, a silence of 45
    // minutes raises level 1 only.
    if (threshold <= 0 || (u.troubleBits & bit) || minutes < threshold) continue;
    // An invalid account becomes FFFFFFFF when it has 8 characters and FFFF otherwise, and
    // IsNoAccount then keeps RaiseLevel from sending.
    if (account.isNull()) {
      account = IsAccountText(u.account) ? u.account
                                         : (u.account.size() == 8 ? QStringLiteral("FFFFFFFF") : QStringLiteral("FFFF"));
    }
    RaiseLevel(unit, account, level, threshold);
    // Only level 1 marks the address as lost; Restore clears the mark.
    if (level == 1) hooks_.SetWhitelistCommState(u.address, true);
  }

  const int floodAt = settings_.CTFlood_AmountOfTroubles;
  // Checked after each unit, so flood mode can turn on partway through a pass and hold back the
  // troubles of units checked later.
  if (floodAt != 0 && !floodMode_ && troublesThisPass_ >= floodAt) {
    floodMode_ = true;
    log_.LogImportant(Marked(QStringLiteral("-= CTFlood Mode ON =-")), -1);
    SendFloodEvent(true);
  }
}

void TCommTroubleSupervisor::RaiseLevel(int unit, const QString& account, int level, qint32 threshold) {
  TUnitStruct& u = units_[unit];
  u.troubleBits |= quint8(1u << (level - 1));
  const QString unitText = UnitIdText(unit);
  if (floodMode_) {
    log_.LogImportant(QStringLiteral("[CTFlood ON:] [Unit %1] [Account %2] - CommTrouble%3 (%4 min. No Ping)")
                          .arg(unitText, account)
                          .arg(level)
                          .arg(threshold),
                      unit);
    // Only level 1 sets floodTrouble. If level 1 went out normally and a later level is held back,
    // the flag stays 0, so the restore is still sent.
    if (level == 1) u.floodTrouble = 1;
  } else if (!IsNoAccount(account)) {
    // The station now holds an open trouble for the unit, so its restore must be sent too,
    // even when flood mode held an earlier level back.
    u.floodTrouble = 0;
    // Group "00" and the level as a three-digit zone, so level 2 gives zone "002".
    sendToMs_(std::make_unique<TMsComTrouble>(settings_.ReceiverNumber, account, settings_.LineNumber,
                                              settings_.CommTrEventCode, QStringLiteral("00"),
                                              QString::asprintf("%.3d", level)));
    log_.LogImportant(QStringLiteral("[Unit %1] [Account %2] - CommTrouble%3 (%4 min. No Ping)")
                          .arg(unitText, account)
                          .arg(level)
                          .arg(threshold),
                      unit);
  } else {
    log_.LogImportant(
        QStringLiteral("[Unit %1] - CommTrouble%2 (%3 min. No Ping) - Cannot send CommTrouble Msg to M.S. due "
                       "invalid Account")
            .arg(unitText)
            .arg(level)
            .arg(threshold),
        unit);
  }
  WriteTroubleBits(unit);
  // Counted whether or not an event went out, so troubles held back in flood mode keep flood mode
  // on.
  ++troublesThisPass_;
}

void TCommTroubleSupervisor::SendFloodEvent(bool on) {
  const QString& cidMsg = settings_.CTFlood_CIDMsg;
  // A wrong length is only logged; the message is still split and the event still sent.
  if (cidMsg.size() != 8) log_.LogImportant(Marked(QStringLiteral("-= Bad CTFlood_CIDMsg  =-")), -1);
  const TCidMsgFields f = SplitCidMsg(cidMsg);
  const QString& account = settings_.CTFlood_VantorAccountID;
  // Flood events carry the configured flood account, not any unit's account.
  if (on) {
    sendToMs_(std::make_unique<TMsComTrouble>(settings_.ReceiverNumber, account, settings_.LineNumber, f.EventCode,
                                              f.Group, f.Zone));
  } else {
    sendToMs_(std::make_unique<TMsComRestore>(settings_.ReceiverNumber, account, settings_.LineNumber, f.EventCode,
                                              f.Group, f.Zone));
  }
}

void TCommTroubleSupervisor::Send_CommRestore_ifNeed(int unit) {
  try {
    if (TUnitTable::IsValidId(unit)) Restore(unit);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("Send_CommRestore_ifNeed"), e);
  }
}

void TCommTroubleSupervisor::Restore(int unit) {
  TUnitStruct& u = units_[unit];
  // A unit with no raised level sends nothing, so calling this for every frame sends at most one
  // restore per trouble.
  if (u.troubleBits == 0) return;
  u.troubleBits = 0;
  const QString unitText = UnitIdText(unit);
  if (u.floodTrouble) {
    u.floodTrouble = 0;
    log_.LogImportant(QStringLiteral("[Unit %1] [Account %2] - CommRestore on Flood").arg(unitText, u.account), unit);
    // No event; but the cleared bits are stored and shown at once like any restore, so that a
    // restart does not find levels raised that are not.
    WriteTroubleBits(unit);
    return;
  }
  // Unlike CheckUnit, this uses the record's own account with no FFFF substitute; units with an
  // invalid or no-account value only get a log line.
  if (IsAccountText(u.account) && !IsNoAccount(u.account)) {
    sendToMs_(std::make_unique<TMsComRestore>(settings_.ReceiverNumber, u.account, settings_.LineNumber,
                                              settings_.CommTrEventCode, QStringLiteral("00"), QStringLiteral("000")));
  } else {
    log_.LogImportant(
        QStringLiteral("[Unit %1] [Account %2] - Cannot send CommRestore Msg to M.S. due invalid Account")
            .arg(unitText, u.account),
        -1);
  }
  log_.LogImportant(QStringLiteral("[Unit %1] [Account %2] - CommRestore").arg(unitText, u.account), unit);
  // Called for any raised level, even when level 1 and its whitelist mark were never raised.
  hooks_.SetWhitelistCommState(u.address, false);
  WriteTroubleBits(unit);
}

void TCommTroubleSupervisor::WriteTroubleBits(int unit) {
  // The bits are stored as one byte, so levels 1 and 2 give 0x03.
  database_.WriteUnitField(unit, dbfield::kTroubleBits, QByteArray(1, char(units_[unit].troubleBits)));
  hooks_.UnitTroubleChanged(unit);
}

}  // namespace portiva
