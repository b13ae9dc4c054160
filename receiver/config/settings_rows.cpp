/*
 * Defines the dialog's rows as one table indexed by row id and sends every row through one path.
 * Judge trims and validates the text, putting the row's fallback in its place when it is invalid.
 * Store or StoreNumber writes the result into the matching TSettings member, and SettingsRowText
 * turns that member back into text. The same id numbering is repeated in kRows, the key table and
 * every switch, so a row that is added or moved must change all of them together. Rows 12 and 13
 * are judged against each other's stored values, so the order they are set in matters.
 */
#include "receiver/config/settings_rows.h"

#include "common/frame_fields.h"
#include "receiver/config/settings_text.h"

namespace portiva {

namespace {

using Link = TMsCommunicationTypeEnum;

// The position of each entry is its row id. For a numeric row the fallback text is also parsed
// back as the number to store when the value is invalid, and every numeric row's fallback here is
// a decimal within that row's own range.
const std::array<TSettingsRowDef, kSettingsRowCount> kRows{{
    {"[IN] TCP/UDP Server Listen Port", "", "33665",
     "TCP/UDP Server Listen Port\r\nto accept messages from remote devices\r\nvalid value [1..65534]"},
    {"Ping to MS Interval", "sec.", "30", "Ping to Monitoring Software Interval \r\nvalid value [5..60] sec.\r\n0=Disabled"},
    {"Msg to MS Interval", "ms.", "100", "Msg send to Monitoring Software Interval \r\nvalid value [100..10000] ms."},
    {"Receiver Number", "", "7", "Receiver Number\r\nvalid value [1..99]"},
    {"Line Number", "", "7", "Line Number\r\nvalid value [1..9]"},
    {"Comm Trouble 1", "min.", "15",
     "Default CommTrouble1 for newly connected devices.\r\nvalid value [1..99999] min.\r\n0=Disabled"},
    {"Comm Trouble 2", "min.", "60",
     "Default CommTrouble2 for newly connected devices.\r\nvalid value [1..99999] min.\r\n0=Disabled"},
    {"Comm Trouble 3", "min.", "240",
     "Default CommTrouble3 for newly connected devices.\r\nvalid value [1..99999] min.\r\n0=Disabled"},
    {"Comm Trouble StartUp Delay", "min.", "7", "CommTrouble StartUp Delay\r\nvalid value [1..60] min.\r\n0=Disabled"},
    {"Comm Trouble Event Code", "", "350", "Comm Trouble Event Code\r\nvalid value [000..999]"},
    {"Encryption Key", "", "B6E2", "Encryption Key\r\nvalid value [0000..FFFF]"},
    {"Viewer Listen Port", "", "40444", "Viewer Connection TCP Listen Port\r\nvalid value [1..65534]"},
    {"[CTFlood] Amount Of Troubles", "CommTr/min.", "0",
     "if amount of troubles will exceed defined threshold within 1 min., Vantor will stop sending Comm Trouble "
     "CID350 events to MS. \r\nValid value [2..100] & [>AmountOfRestTroubles]\r\n0=Disabled"},
    {"[CTFlood] Amount Of RestTroubles", "CommTr/min.", "0",
     "if amount of troubles is below than \u201cAmount of Restore troubles\u201d, regular communication of Comm "
     "Trouble CID350 events to MS is restored. \r\nValid value [0..99] & [<AmountOfTroubles]\r\n0=Disabled"},
    {"Vantor Account ID", "", "9998",
     "if amount of troubles will exceed defined threshold within defined time interval, Vantor will send \u201cMass "
     "event CID\u201d to MS using this Account ID. \r\nValid value [0001..FFFF], recommended - 9998)"},
    {"[CTFlood] CID Msg", "", "35000999",
     "Custom CID, that will be used to inform MS, after Comm Trouble CID350 events limit was reached. \r\ne.g. "
     "[35000999]"},
    {"[IN] GSM Modem Serial or TCP/IP Port ", "", "",
     "GSM Modem Serial Port\r\ne.g. ttyUSB0, ttyACM0, /dev/serial/by-id/..., etc.\r\nor TCP IP:Port\r\ne.g. "
     "[192.168.1.200:20000]; [127.0.0.1:25333]"},
    {"GSM Receiver Number", "", "7", "Receiver Number for events which was received via GSM Modem\r\nvalid value [0..99]"},
    {"GSM Line Number", "", "7", "Line Number for events which was received via GSM Modem\r\nvalid value [0..9]"},
    {"GSM Modem Connection Failure CID Msg", "", "35400999",
     "Custom CID, that will be used to inform MS, that GSM Modem Connection Failure was detected/restored"},
    {"GSM Network Failure CID Msg", "", "35800999",
     "Custom CID, that will be used to inform MS, that GSM Network Failure was detected/restored"},
    {"WebAPI Listen Port", "", "40555", "WebAPI Connection TCP Listen Port\r\nvalid value [1..65534]"},
    {"Lock ID Pass phrase/code", "", "", "Lock ID Pass phrase/code\r\nIt is highly recommended to use more than 10 symbols"},
}};

// Inclusive at both ends. Non-decimal text arrives as -1, so it fails every range whose low end is
// 0 or more.
bool InRange(int v, int low, int high) { return v >= low && v <= high; }

// The verdict of a row and, for a valid one, how it is stored.
struct Verdict {
  bool valid = false;
  // The normalised text when valid ("7" becomes "007" in row 9); otherwise the row's fallback.
  QString value;
  // The trimmed text as a decimal, or -1; Store uses it only when the verdict is valid.
  int number = 0;
  // Filled only for row 16, the GSM modem link.
  TLinkText link;
};

// Validity depends only on the trimmed text and, for rows 12 and 13, on the stored settings; an id
// the switch does not list is invalid.
Verdict Judge(int id, const QString& raw, const TSettings& s) {
  const QString text = raw.trimmed();
  const int n = DecimalOrMinusOne(text);
  Verdict v;
  v.number = n;
  v.value = text;
  switch (id) {
    case 0: case 11: case 21: v.valid = InRange(n, 1, 65534); break;
    // Zero switches the heartbeat off and 1 to 4 are refused, so "3" is invalid and takes the
    // fallback 30.
    case 1: v.valid = n == 0 || InRange(n, 5, 60); break;
    case 2: v.valid = InRange(n, 100, 10000); break;
    case 3: v.valid = InRange(n, 1, 99); break;
    case 4: v.valid = InRange(n, 1, 9); break;
    case 5: case 6: case 7: v.valid = InRange(n, 0, 99999); break;
    case 8: v.valid = InRange(n, 0, 60); break;
    case 9:
      v.valid = InRange(n, 0, 999);
      if (v.valid) v.value = EventCodeText(n);
      break;
    case 10:
      // "b6e2" becomes "B6E2" and "a" becomes "000A"; an empty result marks the key invalid.
      v.value = EncryptionKeyText(text);
      v.valid = !v.value.isEmpty();
      break;
    // The value must exceed the stored rest count: with RestTroubles at 5, the values 6 to 100
    // pass and 5 fails, while zero passes regardless.
    case 12: v.valid = n == 0 || (InRange(n, 2, 100) && n > s.CTFlood_AmountOfRestTroubles); break;
    // The value must stay below the stored trouble count, so while AmountOfTroubles is 0 only 0 is
    // accepted here.
    case 13: v.valid = n == 0 || (InRange(n, 1, 99) && n < s.CTFlood_AmountOfTroubles); break;
    case 14:
      // The upper-cased copy is kept only when valid; otherwise the fallback below replaces it.
      v.valid = IsAccountText(text);
      v.value = text.toUpper();
      break;
    case 15: case 19: case 20: v.valid = IsCidMsgText(text); break;
    case 16:
      // ParseLinkText accepts empty text (no link), address:port, and names of 4 to 6 characters.
      // Longer Linux names such as ttyUSB0 or /dev/serial/by-id/... are caught by the second test.
      v.link = ParseLinkText(text);
      if (!v.link.valid && IsLinuxSerialPortName(text)) {
        v.link.type = Link::COM;
        v.link.portName = text;
        v.link.valid = true;
      }
      v.valid = v.link.valid;
      break;
    case 17: v.valid = InRange(n, 0, 99); break;
    case 18: v.valid = InRange(n, 0, 9); break;
    case 22:
      // A line break would cut the pass phrase in the settings file.
      v.valid = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
      break;
    default: v.valid = false; break;
  }
  // For rows 16 and 22 the fallback is empty text.
  if (!v.valid) v.value = QString::fromUtf8(kRows[size_t(id)].fallback);
  return v;
}

// Writes a decimal into the numeric member of row id and ignores ids that have none. The narrowing
// casts rely on Judge's ranges or on the in-range fallbacks.
void StoreNumber(int id, int n, TSettings& s, bool viaDefaultThreshold) {
  switch (id) {
    case 0: s.TcpUdpSrvPort = quint16(n); break;
    case 1: s.PingInvToMonitSoft = quint16(n); break;
    case 2: s.MsgInvToMonitSoft = qint16(n); break;
    case 3: s.ReceiverNumber = quint16(n); break;
    case 4: s.LineNumber = quint16(n); break;
    case 5: case 6: case 7:
      // Only a valid value moves the units still on the old default, while a stored fallback
      // leaves unit thresholds alone. The level is id - 4, so rows 5, 6 and 7 map to levels 1, 2
      // and 3.
      if (viaDefaultThreshold) {
        s.ApplyDefaultThreshold(id - 4, n);
      } else {
        (id == 5 ? s.CommTrouble1 : id == 6 ? s.CommTrouble2 : s.CommTrouble3) = n;
      }
      break;
    case 8: s.CommTrStartUpDelay = quint16(n); break;
    case 11: s.ViewerListenPort = quint16(n); break;
    case 12: s.CTFlood_AmountOfTroubles = quint16(n); break;
    case 13: s.CTFlood_AmountOfRestTroubles = quint16(n); break;
    case 17: s.GSMReceiverNumber = quint16(n); break;
    case 18: s.GSMLineNumber = quint16(n); break;
    case 21: s.WebViewerPort = quint16(n); break;
    default: break;
  }
}

// Text rows store Judge's value as it is. Numeric rows pass the parsed number when valid;
// otherwise the fallback is parsed again, so row 1 given "3" stores 30.
void Store(int id, const Verdict& v, TSettings& s) {
  switch (id) {
    case 9: s.CommTrEventCode = v.value; break;
    case 10: s.EncryptionKey = v.value; break;
    case 14: s.CTFlood_VantorAccountID = v.value; break;
    case 15: s.CTFlood_CIDMsg = v.value; break;
    case 19: s.GSMmodem_CIDMsg = v.value; break;
    case 20: s.GSMnetwork_CIDMsg = v.value; break;
    case 22: s.ConfigLockKey = v.value; break;
    case 16:
      // An invalid link, like an empty one, sets the type to None and leaves the stored address,
      // port and serial name as they were.
      s.GsmCommType = v.valid ? v.link.type : Link::None;
      if (v.link.type == Link::IP) {
        s.GSM_IP = v.link.address;
        s.GSM_Port = v.link.port;
      } else if (v.link.type == Link::COM) {
        s.GSM_SerialPort = v.link.portName;
      }
      break;
    default: StoreNumber(id, v.valid ? v.number : DecimalOrMinusOne(v.value), s, v.valid); break;
  }
}

}  // namespace

const std::array<TSettingsRowDef, kSettingsRowCount>& SettingsRows() { return kRows; }

// Row 16 takes device paths of up to 255 characters; every other row takes 21.
int SettingsValueMaxLength(int id) { return id == kGsmRow ? kDevicePathMaxLength : kSettingsValueMaxLength; }

const char* SettingsRowKey(int id) {
  static constexpr std::array<const char*, kSettingsRowCount> kKeys{
      "TcpUdpSrvPort",   "PingInvToMonitSoft", "MsgInvToMonitSoft",        "ReceiverNumber",
      "LineNumber",      "CommTrouble1",       "CommTrouble2",             "CommTrouble3",
      "CommTrStartUpDelay", "CommTrEventCode", "EncryptionKey",            "ViewerListenPort",
      "CTFlood_AmountOfTroubles", "CTFlood_AmountOfRestTroubles", "CTFlood_VantorAccountID", "CTFlood_CIDMsg",
      nullptr,           "GSMReceiverNumber",  "GSMLineNumber",            "GSMmodem_CIDMsg",
      "GSMnetwork_CIDMsg", "WebViewerPort",    "ConfigLockKey"};
  // Row 16 and any id outside 0..22 give nullptr.
  return id >= 0 && id < kSettingsRowCount ? kKeys[static_cast<std::size_t>(id)] : nullptr;
}

TRowCheck CheckValue(int id, const QString& value, const TSettings& settings) {
  // An id outside the rows gives an invalid check with empty text, not a fallback.
  if (id < 0 || id >= kSettingsRowCount) return {};
  const Verdict v = Judge(id, value, settings);
  return {v.valid, v.value};
}

// Unlike CheckValue, this also stores the fallback of an invalid value, so a rejected entry still
// changes the setting.
TRowCheck CheckSetValue(int id, const QString& value, TSettings& settings) {
  if (id < 0 || id >= kSettingsRowCount) return {};
  const Verdict v = Judge(id, value, settings);
  Store(id, v, settings);
  return {v.valid, v.value};
}

QString SettingsRowText(int id, const TSettings& s, const QString& current) {
  switch (id) {
    case 0: return QString::number(s.TcpUdpSrvPort);
    case 1: return QString::number(s.PingInvToMonitSoft);
    case 2: return QString::number(s.MsgInvToMonitSoft);
    case 3: return QString::number(s.ReceiverNumber);
    case 4: return QString::number(s.LineNumber);
    case 5: return QString::number(s.CommTrouble1);
    case 6: return QString::number(s.CommTrouble2);
    case 7: return QString::number(s.CommTrouble3);
    case 8: return QString::number(s.CommTrStartUpDelay);
    case 9: return s.CommTrEventCode;
    case 10: return s.EncryptionKey;
    case 11: return QString::number(s.ViewerListenPort);
    case 12: return QString::number(s.CTFlood_AmountOfTroubles);
    case 13: return QString::number(s.CTFlood_AmountOfRestTroubles);
    case 14: return s.CTFlood_VantorAccountID;
    case 15: return s.CTFlood_CIDMsg;
    case 16:
      if (s.GsmCommType == Link::IP) return QStringLiteral("%1:%2").arg(s.GSM_IP).arg(s.GSM_Port);
      if (s.GsmCommType == Link::COM) return s.GSM_SerialPort;
      return current;
    case 17: return QString::number(s.GSMReceiverNumber);
    case 18: return QString::number(s.GSMLineNumber);
    case 19: return s.GSMmodem_CIDMsg;
    case 20: return s.GSMnetwork_CIDMsg;
    case 21: return QString::number(s.WebViewerPort);
    case 22: return s.ConfigLockKey;
    default: return QString();
  }
}

}  // namespace portiva
