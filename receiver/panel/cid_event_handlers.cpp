// The two Contact ID event handlers of TFrameHandlers: the unit's event frame (0x06) and the
// SMS-format event (0x35).
#include <memory>

#include "common/byte_text.h"
#include "common/command_frames.h"
#include "common/date_text.h"
#include "common/frame_fields.h"
#include "common/frame_format.h"
#include "common/frame_time.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/cid_code_replacer.h"
#include "receiver/panel/frame_handlers.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/sms_whitelist_check.h"
#include "receiver/panel/station_output.h"
#include "receiver/panel/unit_commands.h"
#include "receiver/registry/unit_text.h"
#include "receiver/station/ms_data.h"

namespace portiva {

namespace {

using namespace frame;

// Byte offsets into the plain SMS-format event frame, read by OnSmsEvent; the extended-data table
// further down uses its own offsets next to these.
constexpr int kSmsEventGsmLevelOffset = 59;
constexpr int kSmsEventBatteryOffset = 51;
constexpr int kSmsEventExtendedFlagOffset = 44;
constexpr int kSmsEventFirmwareOffset = 19;

// The nine Contact ID digits cut into their fields, and the code text with its event letter.
struct CidDigits {
  QByteArray all;
  QString qualifier;
  QString code;
  QString group;
  QString zone;

  // Each part is a Latin-1 slice of the nine bytes. For example, the digits "113001015" give
  // qualifier "1", code "130", group "01" and zone "015". Shorter input gives shorter or empty
  // parts; whether the digits are usable is decided separately from `all`.
  explicit CidDigits(QByteArrayView digits)
      : all(digits.toByteArray()),
        qualifier(QString::fromLatin1(all.mid(0, 1))),
        code(QString::fromLatin1(all.mid(1, 3))),
        group(QString::fromLatin1(all.mid(4, 2))),
        zone(QString::fromLatin1(all.mid(6, 3))) {}
};

// Accounts are logged and forwarded in upper case, so a frame carrying "ab12" reports "AB12".
QString UpperLatin1(QByteArrayView bytes) { return QString::fromLatin1(bytes).toUpper(); }

QString Dotted(const QString& text) { return QString::fromLatin1(DotControlChars(text.toLatin1())); }

}  // namespace

// The event is logged, counted and forwarded whenever the account and digits pass, even without a
// usable frame time. The unit is then ACKed only if the frame also carried a valid time; every
// other case is NACKed.
void TFrameHandlers::OnCidEvent(TFrameCall& call) {
  const QByteArrayView f = call.plain;
  const QDateTime frameTime = FrameTimeAt(f, kCidDateTimeOffset);
  // A frame time that does not parse is replaced by the call's time so the event still has one,
  // but the frame is NACKed at the end.
  const QDateTime eventTime = frameTime.isValid() ? frameTime : call.now;
  // Only a frame of exactly kCidEventLongLength is read with the long account; any other length
  // uses the short one, which also moves where the nine digits start.
  const int accountSize = call.n == kCidEventLongLength ? kCidLongAccountSize : kCidShortAccountSize;
  const QString account = UpperLatin1(Field(f, kCidAccountOffset, accountSize));
  const CidDigits cid(Field(f, kCidAccountOffset + accountSize, kCidDigitsSize));
  const bool valid = IsAccountText(account) && IsCidDigits(cid.all);
  // Qualifier "1" gives the letter "E" and anything else "R", followed by the code after the
  // replacement table. For example, qualifier 1 with code 130 and no matching line gives "E130".
  const QString event = (cid.qualifier == QLatin1String("1") ? QStringLiteral("E") : QStringLiteral("R")) +
                        cidCodes_.ReplaceCidCode(cid.code);
  const QString timeText = DateTimeText(eventTime);

  if (valid) {
    const QString line = call.prefix + CommonPart(call, account) +
                         QStringLiteral(" [dt=%1] [CID=%2-%3-%4]").arg(timeText, event, cid.group, cid.zone);
    // The event line goes to the command log while this call belongs to the command window,
    // otherwise to the display log.
    if (call.commandWindow) {
      services_.log.LogCommand(line, call.unit);
    } else {
      services_.log.LogDisplay(line, call.unit);
    }
    services_.status.IncReceivedEvents();
    // The event is handed to the monitoring station only while its link is up; this handler keeps
    // no copy for later.
    if (station_.MsLinkUp()) {
      auto data = std::make_unique<TMsCidEvent>(services_.settings.ReceiverNumber, account,
                                                services_.settings.LineNumber,
                                                TCidEventRecord{eventTime, account, event, cid.group, cid.zone});
      data->Unit = call.unit;
      station_.SendToMs(std::move(data));
    }
    // A unit that reports under another account with an 8-character one on either side is another
    // device now: forget what the old one told about itself and ask the new one.
    TUnitStruct& u = services_.units[call.unit];
    // The snapshot holds the account from before this frame, while `u` may already carry the new
    // one. A device change is assumed only when the new account is valid and differs from a
    // non-empty old one, an IMEI was known, either account is long, and the frame came over TCP.
    const QString& old = call.snapshot.account;
    if (IsAccountText(u.account) && u.account != old && !old.isEmpty() && !call.snapshot.imei.isEmpty() &&
        (u.account.size() == kLongAccountChars || old.size() == kLongAccountChars) && call.channel == kChannelTcp) {
      u.imei.clear();
      u.firmwareRaw.clear();
      u.firmwareText.clear();
      u.deviceType = 0;
      u.deviceName.clear();
      u.iccid1.clear();
      u.iccid2.clear();
      u.activeSim = 0;
      call.changed = true;
      services_.status.SetDeviceInfoChanged();
      // After its stored identity is cleared, the unit is asked for its device info again.
      commands_.SendCMDu(call.unit, command::kGetDeviceInfo);
    }
  } else {
    services_.log.LogImportant(
        call.prefix + CommonPart(call, account) +
            QStringLiteral(" INVALID CID Msg:   [dt=%1] [Account %2] [CID=%3-%4-%5]")
                .arg(timeText, Dotted(account), Dotted(event), Dotted(cid.group), Dotted(cid.zone)),
        call.unit);
  }
  if (frameTime.isValid() && valid) {
    AckWhenDurable(call);
  } else {
    Nack(call);
  }
}

// In CID line protocol mode the account starts at a different offset and is 4 characters shorter
// than the full SMS account field.
QString TFrameHandlers::SmsEventAccount(QByteArrayView f) const {
  return station_.IsCidLineProtocol() ? UpperLatin1(Field(f, kSmsEventShortAccountOffset, kSmsEventAccountSize - 4))
                                      : UpperLatin1(Field(f, kSmsEventAccountOffset, kSmsEventAccountSize));
}

// The whitelist sees the sender's address, the account chosen by SmsEventAccount and the IMEI
// field; a refusal is written to the system log with the address.
bool TFrameHandlers::AdmitsSmsSender(const TFrameCall& call) {
  const QByteArrayView f = call.plain;
  const QString imei = QString::fromLatin1(Field(f, kSmsEventImeiOffset, kImeiSize));
  if (whitelist_.CheckSmsWhitelist(call.address, SmsEventAccount(f), imei)) return true;
  services_.log.LogSystem(QStringLiteral("SMS Whitelist Filter ON [%1)").arg(call.address), -1, 0);
  return false;
}

// Unlike OnCidEvent, no ACK or NACK is sent here. The event is forwarded with a null time under
// the GSM receiver and line numbers, and qualifier "6" (not "1") gives the letter "E".
void TFrameHandlers::OnSmsEvent(TFrameCall& call) {
  const QByteArrayView f = call.plain;
  call.frameImei = QString::fromLatin1(Field(f, kSmsEventImeiOffset, kImeiSize));
  call.frameFirmwareRaw = Field(f, kSmsEventFirmwareOffset, kFirmwareSize).toByteArray();
  call.frameFirmwareText = FirmwareText(call.frameFirmwareRaw);
  const int gsmLevel = ByteAt(f, kSmsEventGsmLevelOffset);
  const int battery = ByteAt(f, kSmsEventBatteryOffset);
  const bool extended = ByteAt(f, kSmsEventExtendedFlagOffset) == 1;
  const QString account = SmsEventAccount(f);
  const CidDigits cid(Field(f, kSmsEventCidOffset, kCidDigitsSize));
  const QString event = (cid.qualifier == QLatin1String("6") ? QStringLiteral("E") : QStringLiteral("R")) +
                        cidCodes_.ReplaceCidCode(cid.code);

  if (IsAccountText(account) && IsCidDigits(cid.all)) {
    LikeTypeLine(call, call.prefix + CommonPart(call, account) +
                           QStringLiteral(" [CID=%1-%2-%3]").arg(event, cid.group, cid.zone));
    services_.status.IncReceivedEvents();
    if (station_.MsLinkUp()) {
      auto data = std::make_unique<TMsCidEvent>(services_.settings.GSMReceiverNumber, account,
                                                services_.settings.GSMLineNumber,
                                                TCidEventRecord{QDateTime(), account, event, cid.group, cid.zone});
      data->Unit = call.unit;
      station_.SendToMs(std::move(data));
    }
  } else {
    services_.log.LogImportant(call.prefix + CommonPart(call, account) +
                                   QStringLiteral(" INVALID CID Msg:   [Account %1] [CID=%2-%3-%4]")
                                       .arg(Dotted(account), Dotted(event), Dotted(cid.group), Dotted(cid.zone)),
                               call.unit);
  }

  TUnitStruct& u = services_.units[call.unit];
  // The IMEI and firmware text are stored whenever the IMEI field passes, even if the event itself
  // was invalid.
  if (IsImeiText(call.frameImei)) {
    u.imei = call.frameImei;
    u.firmwareText = call.frameFirmwareText;
    call.changed = true;
    services_.status.SetDeviceInfoChanged();
  } else {
    Important(call, QStringLiteral(" - invalid IMEI"));
  }
  // A level above kMaxGsmLevel leaves the stored level as it was.
  if (gsmLevel <= kMaxGsmLevel) {
    u.gsmLevel = GsmLevelChar(unsigned(gsmLevel));
  } else {
    Important(call, QStringLiteral(" - invalid GSM Level"));
  }
  // Extended frames add an INFO line built from eleven slices in hex, joined by commas in table
  // order. That order is not by offset: offset 23 comes before 22.
  if (extended) {
    static constexpr struct {
      int offset;
      int size;
    } kStatusData[] = {{23, 4}, {22, 1}, {45, 2}, {47, 2}, {49, 2}, {52, 2}, {54, 1}, {55, 2}, {57, 2}, {60, 4}, {64, 1}};
    QStringList data;
    for (const auto& part : kStatusData) data << Hex(Field(f, part.offset, part.size));
    LikeTypeLine(call, call.prefix + QStringLiteral("INFO: [imei=%1] [fwVer=%2] [GSM Level=%3] [Battery Level=%4] [DATA=%5]")
                                         .arg(call.frameImei, call.frameFirmwareText, QString::number(gsmLevel),
                                              QString::number(battery), data.join(QLatin1Char(','))));
  }
}

}  // namespace portiva
