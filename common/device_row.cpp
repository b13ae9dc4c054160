/*
 * Produces the texts of one device table row: display cells, copy texts, sort keys, a search
 * string, column titles and CSV lines. Each function reads a TDeviceRow and, for elapsed-time
 * columns, a now given by the caller, so one now keeps a whole table consistent. Sort keys are
 * zero-padded or fixed width, so comparing the texts orders the values. DeviceCellText handles a
 * few columns itself and passes the rest to DeviceCopyText. DeviceDateTimeText keeps a per-thread
 * cache of the last date's locale text.
 */
#include "common/device_row.h"

#include "common/date_text.h"
#include "common/ip_text.h"
#include "common/local_time.h"

#include <QLocale>

namespace portiva {

namespace {

// These are the channel codes held in the row's channel field.
enum : int { kTcp = 1, kUdp = 2, kSms = 3 };

// "TCP", "UDP", "SMS", or `unknown` for any other channel.
QString ChannelText(int channel, const QString& unknown) {
  switch (channel) {
    case kTcp: return QStringLiteral("TCP");
    case kUdp: return QStringLiteral("UDP");
    case kSms: return QStringLiteral("SMS");
    default: return unknown;
  }
}

// The GSM level is stored as a character, and 0 means no level, which gives empty text.
QString GsmText(char level) { return level == 0 ? QString() : QString(QLatin1Char(level)); }

// "%.<width>d": zero-padded decimal, the sign in front of the digits.
QString Padded(qint64 value, int width) {
  // The absolute value is padded and the sign is put in front, so Padded(-7, 3) gives "-007".
  const QString digits = QStringLiteral("%1").arg(qAbs(value), width, 10, QLatin1Char('0'));
  return value < 0 ? QLatin1Char('-') + digits : digits;
}

// The date-time as the floating-point day count of the old platform (days since 1899-12-30 with
// the time of day as fraction), in text form; "0" for a null date-time.
QString DayNumberText(const QDateTime& t) {
  if (!t.isValid()) return QStringLiteral("0");
  // Fifteen significant digits keep the time-of-day fraction of the day count.
  return QString::number(WallClockDayNumber(t), 'g', 15);
}

}  // namespace

// A unit's every event makes its search text again, with two of these: the locale's date text is
// worked out once per date (the programs never change their locale), the time written digit by digit.
QString DeviceDateTimeText(const QDateTime& t) {
  if (!t.isValid()) return QString();
  // Each thread has its own cache, so threads never share it. A date that differs from the last
  // one refreshes the text; the same date reuses it.
  thread_local QDate lastDate;
  thread_local QString lastDateText;
  const QDate date = t.date();
  if (date != lastDate) {
    lastDateText = QLocale().toString(date, QLocale::ShortFormat);
    lastDate = date;
  }
  const QTime time = t.time();
  QString text;
  text.reserve(lastDateText.size() + 9);
  text += lastDateText;
  for (const int part : {time.hour(), time.minute(), time.second()}) {
    // Before the hour is added, the text is exactly the date, so the first separator is a space
    // and the next two are colons, for example "<date> 09:05:03".
    text += text.size() == lastDateText.size() ? QLatin1Char(' ') : QLatin1Char(':');
    text += QLatin1Char(char('0' + part / 10));
    text += QLatin1Char(char('0' + part % 10));
  }
  return text;
}

QString DeviceElapsedText(const QDateTime& lastTest, const QDateTime& now) {
  // An invalid last-test time gives empty text instead of a duration.
  return lastTest.isValid() ? DurationText(SecondsAgo(lastTest, now)) : QString();
}

QString LockStatusText(int status) {
  if (status == 1) return QStringLiteral("Unlocked");
  if (status == 2) return QStringLiteral("Locked");
  return QString();
}

QString FirmwareRawText(const QByteArray& raw) {
  // Anything other than exactly three bytes gives empty text. The bytes are read as unsigned, so
  // {1, 2, 10} gives "1.2.10".
  if (raw.size() != 3) return QString();
  return QStringLiteral("%1.%2.%3").arg(quint8(raw[0])).arg(quint8(raw[1])).arg(quint8(raw[2]));
}

QString DeviceTypeText(const TDeviceRow& row) {
  return QStringLiteral("(%1) %2").arg(row.deviceType).arg(row.deviceName);
}

QString DeviceSearchText(const TDeviceRow& r) {
  QStringList parts{QStringLiteral("%1").arg(r.unit, 4, 16, QLatin1Char('0')).toUpper(), r.imei,
                    ChannelText(r.channel, QStringLiteral("unkn")).toLower()};
  // SMS rows hold a phone number with no port; every other channel gets "address:port".
  parts << (r.channel == kSms ? r.address : r.address + QLatin1Char(':') + QString::number(r.port));
  parts << DeviceDateTimeText(r.firstMessageTime) << DeviceDateTimeText(r.lastTestTime)
        << FirmwareRawText(r.firmwareRaw) << r.account << GsmText(r.gsmLevel)
        << QString::number(r.deviceType) << r.deviceName << r.iccid1 << r.iccid2 << LockStatusText(r.lockStatus);
  return parts.join(QLatin1Char(' '));
}

QString DeviceSortKey(const TDeviceRow& r, int column, const QDateTime& now, bool lockedForUnknown) {
  switch (column) {
    case kColAccount: return r.account;
    case kColAddress:
      // Fixed widths, so that the text order is the order of address, then port.
      return QStringLiteral("%1%2").arg(IPToInt(r.address), 8, 16, QLatin1Char('0'))
          .arg(quint16(r.port), 4, 16, QLatin1Char('0')).toUpper();
    case kColLastTest: return DayNumberText(r.lastTestTime);
    case kColNoTest:
      // Elapsed seconds, fixed width: the text order is the order of the durations.
      return r.lastTestTime.isValid() ? Padded(qMax<qint64>(0, SecondsAgo(r.lastTestTime, now)), 12) : QString();
    case kColFirstMsg: return DayNumberText(r.firstMessageTime);
    case kColImei: return r.imei;
    case kColFirmware: return QString::fromLatin1(r.firmwareRaw);
    case kColGsm: return GsmText(r.gsmLevel);
    case kColCommTr1:
    case kColCommTr2:
    // This indexing relies on the three Comm Tr column constants being consecutive, so the offset
    // from kColCommTr1 selects threshold 0, 1 or 2.
    case kColCommTr3: return Padded(r.thresholds[size_t(column - kColCommTr1)], 5);
    case kColCmd: return Padded(r.commandCount, 5);
    case kColDeviceType: return Padded(r.deviceType, 3);
    case kColIccid1: return r.iccid1;
    case kColIccid2: return r.iccid2;
    case kColConfigStatus:
      // With lockedForUnknown set, every status except 1 sorts as "Locked", so rows with an
      // unknown status group with the locked rows.
      if (lockedForUnknown) return r.lockStatus == 1 ? QStringLiteral("Unlocked") : QStringLiteral("Locked");
      return LockStatusText(r.lockStatus);
    default: return QString();
  }
}

QString DeviceCopyText(const TDeviceRow& r, int column, const QDateTime& now) {
  switch (column) {
    case kColUnitId: return QStringLiteral("%1").arg(r.unit, 4, 16, QLatin1Char('0')).toUpper();
    case kColAccount: return r.account;
    case kColAddress:
      if (r.channel == kSms) return QStringLiteral("SMS ") + r.address;
      return QStringLiteral("%1 %2:%3").arg(ChannelText(r.channel, QStringLiteral("UNK")), r.address).arg(r.port);
    case kColLastTest: return DeviceDateTimeText(r.lastTestTime);
    case kColNoTest: return DeviceElapsedText(r.lastTestTime, now);
    case kColFirstMsg: return DeviceDateTimeText(r.firstMessageTime);
    case kColImei: return r.imei;
    // The copy text uses the row's firmwareText, while the sort key uses the raw bytes.
    case kColFirmware: return r.firmwareText;
    case kColCommTr1:
    case kColCommTr2:
    case kColCommTr3: return QString::number(r.thresholds[size_t(column - kColCommTr1)]);
    case kColDeviceType: return DeviceTypeText(r);
    case kColIccid1: return r.iccid1;
    case kColIccid2: return r.iccid2;
    default: return QString();  // GSM, Cmd, Config Status
  }
}

QStringList DeviceColumnTitles(TDeviceTitles which) {
  const bool viewer = which == TDeviceTitles::Viewer;
  // The viewer's and the receiver window's titles differ only in the address column and the ICCID
  // columns.
  const QString iccid = viewer ? QStringLiteral("CCID") : QStringLiteral("ICCID");
  return {QStringLiteral("Unit ID"), QStringLiteral("Account"),
          viewer ? QStringLiteral("IP:Port / Phone") : QStringLiteral("IP:Port / Phone Number"),
          QStringLiteral("Last Test Time"), QStringLiteral("No Test Time"), QStringLiteral("First Msg Time"),
          QStringLiteral("Imei"), QStringLiteral("FirmWare Ver"), QStringLiteral("GSM"), QStringLiteral("Comm Tr. 1"),
          QStringLiteral("Comm Tr. 2"), QStringLiteral("Comm Tr. 3"), QStringLiteral("Cmd"),
          QStringLiteral("DeviceType"), iccid + QLatin1Char('1'), iccid + QLatin1Char('2'),
          QStringLiteral("Config Status")};
}

QString DeviceCellText(const TDeviceRow& r, int column, const QDateTime& now, bool accountUpperCase) {
  switch (column) {
    case kColAccount: return accountUpperCase ? r.account.toUpper() : r.account;
    case kColAddress: return r.address;
    // A unit with no waiting commands shows an empty cell rather than "0".
    case kColCmd: return r.commandCount > 0 ? QString::number(r.commandCount) : QString();
    // Device type 0 leaves the cell empty instead of showing "(0) <name>".
    case kColDeviceType: return r.deviceType != 0 ? DeviceTypeText(r) : QString();
    case kColConfigStatus: return LockStatusText(r.lockStatus);
    case kColGsm: return QString();  // an image
    default: return DeviceCopyText(r, column, now);
  }
}

QString DeviceCsvHeader() {
  return QStringLiteral(
      "unit_nr;Account;IP:Port/Phone;LastTestTime;NoTestTime;FirstMsgTime;Imei;FirmWare ver.;GSM;CT1;CT2;CT3;"
      "DeviceType;DeviceName;CCID1;CCID2;ActiveSIM;Config Status");
}

// The line has 18 fields in the order of DeviceCsvHeader. The unit ID, account, IMEI and both
// ICCIDs each begin with an apostrophe.
QString DeviceCsvLine(const TDeviceRow& r, const QDateTime& now) {
  QString route = ChannelText(r.channel, QStringLiteral("Unkn")) + QLatin1Char(' ') + r.address;
  // SMS routes get no port; other channels get ":port" after the address.
  if (r.channel != kSms) route += QLatin1Char(':') + QString::number(r.port);
  const QStringList fields{
      QStringLiteral("'") + QStringLiteral("%1").arg(r.unit, 4, 16, QLatin1Char('0')).toUpper(),
      QStringLiteral("'") + r.account,
      route,
      DeviceDateTimeText(r.lastTestTime),
      DeviceElapsedText(r.lastTestTime, now),
      DeviceDateTimeText(r.firstMessageTime),
      QStringLiteral("'") + r.imei,
      r.firmwareText,
      GsmText(r.gsmLevel),
      QString::number(r.thresholds[0]),
      QString::number(r.thresholds[1]),
      QString::number(r.thresholds[2]),
      QString::number(r.deviceType),
      r.deviceName,
      QStringLiteral("'") + r.iccid1,
      QStringLiteral("'") + r.iccid2,
      QString::number(r.activeSim),
      LockStatusText(r.lockStatus)};
  return fields.join(QLatin1Char(';'));
}

}  // namespace portiva
