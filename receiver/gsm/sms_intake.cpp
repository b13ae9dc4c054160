/*
 * Takes one SMS text and its sender through decoding and the whitelist checks. A text beginning
 * "35" goes to the frame hook as bytes. A 33- or 37-character Contact ID text is cut into fields,
 * turned into a station event when its account is valid, and applied to the matching unit.
 * SendSMStoMS wraps HandleText, so any std::exception ends this SMS with an error report.
 * HandleText calls UpdateUnit only after the event is logged, and only when the account names a
 * known unit. UpdateUnit copies the unit before overwriting it, so each change is judged against
 * the old values and written to the database later.
 */
#include "receiver/gsm/sms_intake.h"

#include <QTcpSocket>
#include <exception>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/date_text.h"
#include "common/frame_fields.h"
#include "common/unit_id_codec.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/sms_text.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/sms_whitelist_check.h"
#include "receiver/registry/connection_close.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_search.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/registry/unit_text.h"
#include "receiver/station/ms_data.h"

namespace portiva {

namespace {

// Longest sender text kept as a unit's address; a longer number is cut to its first 15 characters.
constexpr int kAddressMax = 15;

}  // namespace

TSmsIntake::TSmsIntake(TUnitTable& units, TUnitDatabase& database, TSmsWhitelistCheck& whitelist, TSettings& settings,
                       TReceiverLog& log, const TClock& clock, TSmsIntakeHooks& hooks)
    : units_(units),
      database_(database),
      whitelist_(whitelist),
      settings_(settings),
      log_(log),
      clock_(clock),
      hooks_(hooks) {}

void TSmsIntake::SendSMStoMS(const QString& text, const QString& sender) {
  try {
    // Faults from decoding, DeHex, SmsTimeOf or the hooks end up here and drop the rest of this
    // SMS; steps already taken, such as a log line or a sent event, are not undone.
    HandleText(text, sender);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("SendSMStoMS"), e);
  }
}

void TSmsIntake::HandleText(QString text, const QString& sender) {
  // Decoding comes first so that the prefix and length checks below see the plain text, not its
  // hexadecimal form.
  text = DecodeSmsText(text);

  // Only a sender already listed as Not authorized is refused here; an unlisted sender passes and
  // is entered by CheckSmsWhitelist further down.
  if (settings_.UsePhoneWhitelist && whitelist_.IsSmsSenderBlocked(sender)) {
    log_.LogDisplay(QStringLiteral("Phone number [%1] requires validation for SMS Whitelist.").arg(sender));
    return;
  }
  // Hex frames skip the Contact ID length checks and the second whitelist call entirely.
  if (text.startsWith(QLatin1String("35"))) {
    hooks_.ProcessSmsFrame(DeHex(text), sender);
    return;
  }
  if (!text.startsWith(QLatin1String("06")) && !text.startsWith(QLatin1String("07"))) {
    const QString line = QStringLiteral("[GSM] SMS received: CID type does not match. Skipping.");
    log_.LogImportantFromPeer(sender, line, line);
    return;
  }
  // 33 characters carry a 4-character account and 37 an 8-character one; CutCidSms relies on one
  // of these two lengths.
  if (text.size() != 33 && text.size() != 37) {
    const QString line = QStringLiteral("[GSM] SMS received: SMS Length does not match. Skipping.");
    log_.LogImportantFromPeer(sender, line, line);
    return;
  }

  // Taken before parsing, so the first-message and last-test times are the moment of receipt, not
  // the time written inside the SMS.
  const QDateTime t = clock_.now();
  const TCidSmsFields f = CutCidSms(text);
  const TUnitSearchResult search = FindUnitByAccount(units_, f.account);
  // An unknown account still has its event sent: -1 leaves the log lines without a unit and "0000"
  // stands for the missing unit in the text.
  const int logUnit = search.found ? search.unit : -1;
  const QString unitText = search.found ? UnitIdText(search.unit) : QStringLiteral("0000");

  if (settings_.FullLog) {
    log_.LogSystem(QStringLiteral("Receive %1 from %2 (%3 b.): %4").arg(QStringLiteral("SMS"), sender).arg(text.size()).arg(text),
                   logUnit, kLogKindSystem);
  }
  // An SMS carries no IMEI, so an empty one is passed; with the whitelist on, a new sender is
  // recorded as Not authorized here and this SMS is dropped.
  if (!whitelist_.CheckSmsWhitelist(sender, f.account, QString())) {
    log_.LogDisplay(QStringLiteral("[GSM] SMS Whitelist Filter ON [%1)").arg(sender));
    return;
  }

  // The qualifier plus the code after the replacement hook; for example "06" with code "401" gives
  // "E401" when the hook leaves the code unchanged.
  const QString event = f.qualifier + hooks_.ReplaceCidCode(f.code);
  const QDateTime smsTime = SmsTimeOf(f);
  // SmsTimeOf throws on non-digits but gives an invalid time for an impossible date such as month
  // 13; that case is dropped without a log line.
  if (!smsTime.isValid()) return;

  // Decides both whether an event goes to the station and whether UpdateUnit may overwrite the
  // unit's stored account.
  const bool accountValid = IsAccountText(f.account);
  if (accountValid) {
    // Made whether or not the station link is up: the station output keeps it until the link is back.
    TCidEventRecord record;
    record.Account = f.account;
    record.Event = event;
    record.Group = f.group;
    record.Zone = f.zone;
    // The event is moved into the hook, which owns it from then on; the Unit field is set before
    // the move.
    auto data = std::make_unique<TMsCidEvent>(settings_.GSMReceiverNumber, f.account, settings_.GSMLineNumber, record);
    data->Unit = logUnit;
    hooks_.SendToMs(std::move(data));
    log_.LogDisplay(QStringLiteral("[Unit %1] [Account %2] [dt=%3] [CID=%4-%5-%6]")
                        .arg(unitText, f.account, DateTimeText(smsTime), event, f.group, f.zone),
                    logUnit);
  } else {
    log_.LogImportant(QStringLiteral("[Unit %1] [Account %2] INVALID CID Msg:   [dt=%3] [Account %4] [CID=%5-%6-%7]")
                          .arg(unitText, f.account, DateTimeText(smsTime), f.account, event, f.group, f.zone));
  }

  // A found unit is updated even when its account text was invalid; only its stored account is
  // then left as it was.
  if (!search.found) {
    log_.LogDisplay(QStringLiteral("Unit [0000] do not append to \"AllDevices\" List"));
    return;
  }
  UpdateUnit(search.unit, unitText, f.account, accountValid, sender, t);
}

void TSmsIntake::UpdateUnit(int unit, const QString& unitText, const QString& account, bool accountValid,
                            const QString& sender, const QDateTime& t) {
  // A reference into the table; the copy on the next line keeps the previous values, because the
  // fields below are overwritten before any comparison.
  TUnitStruct& u = units_[unit];
  const TUnitStruct old = u;
  const QString address = sender.left(kAddressMax);
  u.channel = kChannelSms;
  // SMS has no socket; the previous connection survives only in the copy and is closed at the end.
  u.connection = nullptr;
  u.address = address;
  u.port = 0;
  if (accountValid) u.account = account;

  // Called after the channel and address are set, so the restore check sees the unit as reached by
  // SMS.
  hooks_.Send_CommRestore_ifNeed(unit);

  bool changed = false;
  // An inUse other than 1 marks a unit never heard from, so its first-message time is stored once
  // here.
  if (old.inUse != 1) {
    database_.FirstMessage(unit);
    log_.LogImportant(QStringLiteral("[Unit %1] FIRST MSG").arg(unitText), unit);
    u.firstMessageTime = t;
    database_.WriteUnitFieldLater(unit, dbfield::kFirstMsgTime, DbTimeBytes(t));
    hooks_.SetDevicesChanged();
    changed = true;
  }
  if (old.channel != kChannelSms) {
    // A switch away from the unknown channel is written without a log line, since there is no
    // previous type to report.
    if (old.channel != kChannelUnknown) {
      log_.LogImportant(QStringLiteral("[Unit %1] [Account %2] Changed Channel Type: [%3] -> [%4]")
                            .arg(unitText, account, ChannelName(old.channel), ChannelName(kChannelSms)));
    }
    database_.WriteUnitFieldLater(unit, dbfield::kChannel, QByteArray(1, char(kChannelSms)));
    changed = true;
  }
  if (old.address != address) {
    // An empty old address is a first contact and only raises the flag; "Changed Communication
    // channel" is chosen when the channel changed as well.
    if (!old.address.isEmpty()) {
      const QString what = old.channel != kChannelSms ? QStringLiteral("Changed Communication channel")
                                                      : QStringLiteral("Changed Phone");
      log_.LogSystem(QStringLiteral("[Unit %1] [Account %2] %3: [%4] -> [%5]").arg(unitText, account, what, old.address, address),
                     unit, kLogKindSystem);
    }
    hooks_.SetDeviceInfoChanged();
    changed = true;
  }
  // An invalid account never replaces the stored one, so a malformed SMS cannot blank a unit's
  // account.
  if (accountValid && account != old.account) {
    if (!old.account.isEmpty()) {
      log_.LogImportant(QStringLiteral("[Unit %1] Changed Account: [%2] -> [%3]").arg(unitText, old.account, account));
    } else {
      log_.LogImportant(QStringLiteral("[Unit %1] Updated Account to [%2]").arg(unitText, account));
    }
    database_.WriteUnitFieldLater(unit, dbfield::kAccount, DbAccountBytes(account));
    changed = true;
  }
  // A unit last reached over TCP has that socket closed; its descriptor is printed as 8 upper-case
  // hex digits, for example 420 gives 000001A4.
  if (QTcpSocket* connection = old.connection.data()) {
    try {
      const QString handle =
          QStringLiteral("%1").arg(quint32(connection->socketDescriptor()), 8, 16, QLatin1Char('0')).toUpper();
      log_.LogDisplay(QStringLiteral("[Unit %1] Close old tcp socket %2").arg(unitText, handle), unit);
      CloseSupersededConnection(connection);
    } catch (const std::exception& e) {
      log_.ReportError(QStringLiteral("SendSMStoMS [Close old tcp]"), e);
    }
  }
  // Every accepted SMS counts as a sign of life, whether or not anything else changed.
  u.lastTestTime = t;
  database_.StoreLastTestTimeLater(unit);
  hooks_.RebuildUnitSearchText(unit);
  // The search text is rebuilt on every SMS, but the grid is repainted only when a field above
  // changed.
  if (changed) hooks_.RepaintDevicesGrid();
}

}  // namespace portiva
