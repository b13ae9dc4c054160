/*
 * Converts the old flat settings file into TSettings. OldValues splits the text into key/value
 * pairs looked up ignoring case, and ReadOldIniSettings reads each field from it. Values are
 * checked for range or form, and a fixed fallback is used when a check fails. ReadMsLink and
 * ApplyLink decode the monitoring-station and GSM links, changing only the address fields of the
 * chosen link type. TOldIniSettingsReader reads the file as Windows-1252 into GetSettings() and
 * reports any exception with the place "ReadSettings".
 */
#include "receiver/config/old_ini_settings_reader.h"

#include "common/byte_text.h"
#include "common/frame_fields.h"
#include "common/ip_text.h"
#include "receiver/config/settings_text.h"

#include <QFile>
#include <QHash>

#include <stdexcept>

namespace portiva {
namespace {

// The old file's values by key, looked up ignoring case; the first line of a key wins.
class OldValues {
 public:
  // Lines end at LF, CR LF or a lone CR, and a NUL ends the text, as "appSettings.ini" is read:
  // no value converted can hold what would not read back from the new file.
  explicit OldValues(const QString& text) {
    QStringView all(text);
    // Everything after the first NUL is dropped; for example, "A=1", NUL, "B=2" keeps only A.
    if (const qsizetype nul = all.indexOf(QChar(0)); nul >= 0) all.truncate(nul);
    for (QStringView lfLine : all.split(QLatin1Char('\n'))) {
      // Splitting by LF and then by CR covers CR LF and a lone CR. The empty piece left after CR
      // LF has no '=' and is skipped.
      for (QStringView line : lfLine.split(QLatin1Char('\r'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        // Only the value is trimmed; the key keeps any spaces around it and is lowered for the
        // lookup.
        const QString key = line.left(equals).toString().toLower();
        if (!values_.contains(key)) values_.insert(key, line.mid(equals + 1).trimmed().toString());
      }
    }
  }

  // Empty when the key is missing.
  QString operator()(const char* key) const { return values_.value(QString::fromLatin1(key).toLower()); }

  int Number(const char* key) const { return DecimalOrMinusOne((*this)(key)); }

  // Both bounds are inclusive. With 1..99 and fallback 7, "99" stays 99 and "100" gives 7.
  int InRange(const char* key, int low, int high, int fallback) const {
    const int value = Number(key);
    return value >= low && value <= high ? value : fallback;
  }

  QString CidMsg(const char* key, const char* fallback) const {
    const QString value = (*this)(key);
    // Any text IsCidMsgText refuses is replaced by the fallback as a whole.
    return IsCidMsgText(value) ? value : QString::fromLatin1(fallback);
  }

 private:
  QHash<QString, QString> values_;
};

void ApplyLink(const TLinkText& link, TMsCommunicationTypeEnum& type, QString& address, qint32& port,
               QString& portName) {
  // The type is always taken, but only the fields of that type change, so COM leaves the IP
  // address and port as they were.
  type = link.type;
  if (link.type == TMsCommunicationTypeEnum::IP) {
    address = link.address;
    port = link.port;
  } else if (link.type == TMsCommunicationTypeEnum::COM) {
    portName = link.portName;
  }
}

// A non-empty SerialPort alone decides the link; otherwise the separate keys do, compared exactly.
void ReadMsLink(const OldValues& values, TSettings& s) {
  const QString serialPort = values("SerialPort");
  if (!serialPort.isEmpty()) {
    ApplyLink(ParseLinkText(serialPort), s.MsConnectionType, s.MsIpAddress, s.MsPort, s.MsComPort);
    return;
  }
  const QString type = values("MsConnectionType");
  // The comparisons are exact, so text such as "ip" in lower case leaves MsConnectionType as it
  // was.
  if (type.isEmpty() || type == QLatin1String("None")) {
    s.MsConnectionType = TMsCommunicationTypeEnum::None;
  } else if (type == QLatin1String("COM")) {
    s.MsConnectionType = TMsCommunicationTypeEnum::COM;
  } else if (type == QLatin1String("IP")) {
    s.MsConnectionType = TMsCommunicationTypeEnum::IP;
  }
  const QString protocol = values("MsProtocol");
  if (protocol.isEmpty() || protocol == QLatin1String("AdemcoCID")) {
    s.MsProtocol = TMsProtcolEnum::AdemcoCid;
  } else if (protocol.contains(QLatin1String("SIA-IP"))) {
    s.MsProtocol = TMsProtcolEnum::SiaIp2013;
  }
  // Taken as written, even when empty or when the link is IP.
  s.MsComPort = values("MsComPort");
  const TIpPort ipPort = SplitIPPort(values("MsIpAddressPort"));
  // An address that does not split keeps the current address and port.
  if (ipPort.valid) {
    s.MsIpAddress = ipPort.address;
    s.MsPort = ipPort.port;
  }
  const QString token = values("MsSiaIpToken");
  if (token.isEmpty() || token == QLatin1String("ADM-CID")) {
    s.MsSiaIpToken = TMsSiaIpTokenEnum::ADM_CID;
  } else if (token == QLatin1String("SIA-DCS")) {
    s.MsSiaIpToken = TMsSiaIpTokenEnum::SIA_DCS;
  }
}

}  // namespace

void ReadOldIniSettings(const QString& text, TSettings& s) {
  const OldValues values(text);
  // isOne needs exactly "1", so a missing key gives false. notZero accepts anything but "0", so a
  // missing key gives true.
  const auto isOne = [&](const char* key) { return values(key) == QLatin1String("1"); };
  const auto notZero = [&](const char* key) { return values(key) != QLatin1String("0"); };

  // Only "true" in any case enables these; "1" does not.
  s.UseViewerAuth = values("UseViewerAuth").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  s.UseWebApiAuth = values("UseWebApiAuth").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  s.UsePhoneWhitelist = isOne("UsePhoneWhitelist");
  s.GSMmodemFailDetection = isOne("GSMmodemFailDetection");
  s.GSMnetworkFailDetection = isOne("GSMnetworkFailDetection");
  s.GSMmodemFailDetected = isOne("fGSMmodemFailure");
  s.GSMnetworkFailDetected = isOne("fGSMnetworkFailure");
  s.TcpUdpSrvPort = values.InRange("TcpUdpSrvPort", 1, 65534, 33665);
  ReadMsLink(values, s);
  const int ping = values.Number("PingInvToMonitSoft");
  // 0 is allowed besides 5..60. For example, 3 gives 30 and 0 stays 0.
  s.PingInvToMonitSoft = ping == 0 || (ping >= 5 && ping <= 60) ? ping : 30;
  s.MsgInvToMonitSoft = values.InRange("MsgInvToMonitSoft", 100, 10000, 100);
  s.ReceiverNumber = values.InRange("ReceiverNumber", 1, 99, 7);
  s.LineNumber = values.InRange("LineNumber", 1, 9, 7);

  struct Level { const char* key; qint32* defaultValue; qint32 fallback; };
  const Level levels[] = {{"CommTrouble1", &s.CommTrouble1, 15},
                          {"CommTrouble2", &s.CommTrouble2, 60},
                          {"CommTrouble3", &s.CommTrouble3, 240}};
  for (int i = 0; i < 3; ++i) {
    const int minutes = values.Number(levels[i].key);
    // Levels are passed 1-based, CommTrouble1 as level 1. Only a valid count goes through
    // ApplyDefaultThreshold.
    if (minutes >= 0 && minutes <= 99999) {
      s.ApplyDefaultThreshold(i + 1, minutes);
    } else {
      *levels[i].defaultValue = levels[i].fallback;  // the units' thresholds stay as they are
    }
  }

  s.CommTrStartUpDelay = values.InRange("CommTrStartUpDelay", 0, 60, 7);
  const int eventCode = values.InRange("CommTrEventCode", 0, 999, -1);
  // The code is range-checked as a number and then formatted by EventCodeText. The -1 fallback
  // marks a failed check, which gives "350".
  s.CommTrEventCode = eventCode >= 0 ? EventCodeText(eventCode) : QStringLiteral("350");
  const QString key = EncryptionKeyText(values("EncryptionKey"));
  // When EncryptionKeyText gives empty text, "B6E2" is used.
  s.EncryptionKey = key.isEmpty() ? QStringLiteral("B6E2") : key;
  s.ViewerListenPort = values.InRange("ViewerPort", 1, 65534, 40444);

  // Each flood threshold is checked against the other's value at that moment, troubles first.
  const int troubles = values.Number("CTFlood_AmountOfTroubles");
  // troubles must exceed the rest value held before this read: with rest 5, a troubles value of 4
  // gives 0. Rest is then checked against the new troubles, so troubles 0 forces rest to 0.
  s.CTFlood_AmountOfTroubles =
      troubles == 0 || (troubles >= 2 && troubles <= 100 && troubles > s.CTFlood_AmountOfRestTroubles) ? troubles : 0;
  const int restTroubles = values.Number("CTFlood_AmountOfRestTroubles");
  s.CTFlood_AmountOfRestTroubles =
      restTroubles >= 2 && restTroubles <= 99 && restTroubles < s.CTFlood_AmountOfTroubles ? restTroubles : 0;

  const QString account = values("CTFlood_VantorAccountID");
  // Stored upper-case once IsAccountText accepts it.
  s.CTFlood_VantorAccountID = IsAccountText(account) ? account.toUpper() : QStringLiteral("9998");
  s.CTFlood_CIDMsg = values.CidMsg("CTFlood_CIDMsg", "35000999");
  // One text holds the whole GSM link. Its type is always taken, even from an empty value.
  ApplyLink(ParseLinkText(values("GSMmodemIpPort")), s.GsmCommType, s.GSM_IP, s.GSM_Port, s.GSM_SerialPort);
  // The GSM numbers allow 0, unlike ReceiverNumber and LineNumber above.
  s.GSMReceiverNumber = values.InRange("GSMReceiverNR", 0, 99, 7);
  s.GSMLineNumber = values.InRange("GSMLineNR", 0, 9, 7);
  s.GSMmodem_CIDMsg = values.CidMsg("GSMmodem_CIDMsg", "35400999");
  s.GSMnetwork_CIDMsg = values.CidMsg("GSMnetwork_CIDMsg", "35800999");
  s.WebViewerPort = values.InRange("WebViewerPort", 1, 65534, 40555);
  // Taken with no check, so the pass phrase keeps its exact text.
  s.ConfigLockKey = values("ConfigLockKey");
  s.AutoStartUp = isOne("AutoStartUp");
  s.SystemTray = isOne("SystemTray");
  s.PlaySounds = notZero("PlaySounds");
  s.DaylightSavingTime = notZero("DaylightSavingTime");
  s.FullLog = notZero("FullLog");
}

TSettings& TOldIniSettingsReader::ReadSettings() {
  TSettings& settings = GetSettings();
  try {
    QFile file(FileName());
    // A missing file also fails here. MigrateOldSettings calls this only after checking that the
    // file exists.
    if (!file.open(QIODevice::ReadOnly)) {
      throw std::runtime_error(
          QStringLiteral("cannot read %1: %2").arg(FileName(), file.errorString()).toStdString());
    }
    // Written by the Windows program in its code page: a pass phrase keeps its bytes (and so
    // every Lock ID made from it).
    ReadOldIniSettings(FromWindows1252(file.readAll()), settings);
  } catch (const std::exception& e) {
    // A failure to open leaves every field as it was, because parsing has not started.
    ReportError(QStringLiteral("ReadSettings"), &e);
  }
  return settings;
}

}  // namespace portiva
