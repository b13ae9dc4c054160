/*
 * Imports a comma-separated device list into the unit table and the unit database. MoxarListLines
 * splits the file into lines and gives none unless the first line is exactly kMoxarHeader.
 * ParseMoxarLine reads each later line into a TMoxarLine. LoadMoxarDevices then creates one unit
 * per line whose unit number is in range and not yet in use. It fills the in-memory record, writes
 * each field straight to the database, and tells the hooks and AllDevices about the unit.
 */
#include "receiver/registry/moxar_devices.h"

#include "common/delimited_text.h"
#include "common/file_utils.h"
#include "common/ip_text.h"
#include "common/local_time.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/registry_hooks.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"

#include <QFile>
#include <stdexcept>

namespace portiva {

namespace {

// A line with any other field count is not read: its unit stays -1, so the loader skips it as
// corrupted.
constexpr int kFieldCount = 16;
constexpr int kSmsPort = 80;

// A decimal number, 0 when the text is not one.
int DecimalOrZero(const QString& text) {
  bool ok = false;
  // Trimmed first, so " 12 " gives 12; text that is not a number, such as "abc", gives 0.
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

QDateTime ReadDateTime(const QString& text) {
  const QDateTime t = LocalDateTimeFromString(text.trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  // The throw is caught in ParseMoxarLine and becomes the line's error text.
  if (!t.isValid()) throw std::runtime_error("Invalid date-time: " + text.trimmed().toStdString());
  return t;
}

int TroubleBitsOf(int timeout) {
  // The timeout column picks how many of the three trouble bits are set: 1 gives one bit, 2 gives
  // two, 3 gives all three (7), and any other value gives none.
  switch (timeout) {
    case 1: return 0b001;
    case 2: return 0b011;
    case 3: return 0b111;
    default: return 0;
  }
}

}  // namespace

TMoxarLine ParseMoxarLine(const QString& line, const QDateTime& now) {
  TMoxarLine m;
  // Both times start at now, so a line that stops being read early still carries valid times.
  m.lastTestTime = now;
  m.firstMessageTime = now;
  const QStringList f = SplitDelimitedText(line, QLatin1Char(','));
  if (f.size() != kFieldCount) return m;
  m.phone = f[4].trimmed().left(15);
  m.phoneIsIp = IsValidIP(m.phone);
  // An IP address stops reading here with unit -1, so the loader logs the line as a TCP/IP unit
  // and skips it.
  if (m.phoneIsIp) return m;
  // The '+' is added before cutting to 15 characters again, so a 15-digit number loses its last
  // digit.
  if (!m.phone.startsWith(QLatin1Char('+'))) m.phone = (QLatin1Char('+') + m.phone).left(15);
  // A unit field that is not a number gives unit 0, which still passes the loader's range check.
  m.unit = DecimalOrZero(f[2]);
  // Upper-case like every other account, so that the unit's frames find it by account.
  m.account = QStringLiteral("%1").arg(m.unit & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
  try {
    // If only the second date fails, the first keeps its read value. Trouble bits and thresholds
    // stay 0 either way.
    m.lastTestTime = ReadDateTime(f[14]);
    m.firstMessageTime = ReadDateTime(f[15]);
  } catch (const std::exception& e) {
    m.error = QString::fromStdString(e.what());
    return m;
  }
  m.troubleBits = TroubleBitsOf(DecimalOrZero(f[9]));
  // Fields 10 to 12 are the three thresholds; 0 stands for "not given".
  for (int i = 0; i < 3; ++i) m.thresholds[size_t(i)] = DecimalOrZero(f[10 + i]);
  return m;
}

QStringList MoxarListLines(const QByteArray& bytes) {
  // Splitting on '\n' and dropping a trailing '\r' accepts both kinds of line end.
  QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  if (lines.value(0) != QLatin1String(kMoxarHeader)) return {};
  // A final line end gives no line of its own.
  if (lines.size() > 1 && lines.constLast().isEmpty()) lines.removeLast();
  return lines;
}

bool LoadMoxarDevices(const QString& dataDir, TUnitDatabase& database, TUnitTable& units, TAllDevices& allDevices,
                      TSettings& settings, TReceiverLog& log, TRegistryHooks& hooks, const QDateTime& now) {
  // The folder is joined with no separator added, so dataDir must already end with one.
  const QString fileName = dataDir + QStringLiteral("DEVICES.csv");
  if (!QFile::exists(fileName)) return false;
  bool created = false;
  try {
    log.LogDisplay(QStringLiteral("Found DEVICES.csv - trying to load..."));
    const QStringList lines = MoxarListLines(ReadFileToString(fileName));
    if (lines.isEmpty()) {
      log.LogDisplay(QStringLiteral("Can not load DEVICES.csv - unknown format!"));
      return false;
    }
    log.LogDisplay(QStringLiteral("Loading Moxar database..."));
    for (int i = 1; i < lines.size(); ++i) {
      const int lineNo = i + 1;
      const TMoxarLine m = ParseMoxarLine(lines[i], now);
      // A date error is logged but does not skip the line: an in-range unit is still created, with
      // the defaults for whatever was not read.
      if (!m.error.isEmpty()) {
        log.ReportErrorText(QStringLiteral("ERR in LoadMoxarDevices, Error Msg: %1. Line: %2").arg(m.error).arg(lineNo));
      }
      if (m.unit < 0 || m.unit > kMaxMoxarUnit) {
        log.LogDisplay((m.phoneIsIp ? QStringLiteral("Skipping Unit with TCP/IP connection. Line: %1 ")
                                    : QStringLiteral("Record corrupted. Line: %1 ")).arg(lineNo));
        continue;
      }
      // The first line for a unit wins. Later lines with the same unit are skipped, as is any unit
      // already loaded from the database.
      if (units[m.unit].inUse == 1) {
        log.LogDisplay(QStringLiteral("Unit with UnitID/Account %1 already exists - skipping. [Phone %2]. Line: %3 ")
                           .arg(m.account, m.phone).arg(lineNo));
        continue;
      }
      const int u = m.unit;
      TUnitStruct& rec = units[u];
      rec.inUse = 1;
      // The in-use byte is written first, so a failure later in this record still leaves the unit
      // marked in use in the file.
      database.WriteUnitField(u, dbfield::kInUse, QByteArray(1, '\x01'));
      hooks.AddUnitRow(u);
      allDevices.Add(u);
      hooks.UpdateUnitCount();
      rec.troubleBits = quint8(m.troubleBits);
      database.WriteUnitField(u, dbfield::kTroubleBits, QByteArray(1, char(m.troubleBits)));
      rec.channel = kChannelSms;
      database.WriteUnitField(u, dbfield::kChannel, QByteArray(1, char(kChannelSms)));
      rec.connection = nullptr;
      rec.address = m.phone;
      rec.port = kSmsPort;
      // The record has no room for a phone number: it keeps a placeholder address.
      database.WriteUnitField(u, dbfield::kAddress,
                              DbU32Bytes(IPToInt(QStringLiteral("121.0.0.1"))) + DbU16Bytes(kSmsPort));
      rec.lastTestTime = m.lastTestTime;
      database.WriteUnitField(u, dbfield::kLastTestTime, DbTimeBytes(m.lastTestTime));
      rec.firstMessageTime = m.firstMessageTime;
      database.WriteUnitField(u, dbfield::kFirstMsgTime, DbTimeBytes(m.firstMessageTime));
      rec.account = m.account;
      database.WriteUnitField(u, dbfield::kAccount, DbAccountBytes(m.account));
      rec.imei.clear();
      rec.firmwareRaw.clear();
      rec.firmwareText.clear();
      rec.gsmLevel = '0';
      database.WriteUnitField(u, dbfield::kGsmLevel, QByteArray(1, '0'));
      // Only thresholds that were given replace the unit's values. The others keep what the
      // settings hold; LoadUnits sets the defaults for records that are not in use.
      for (int level = 0; level < 3; ++level) {
        if (m.thresholds[size_t(level)] != 0) settings.UnitCommTrouble[quint16(u)][size_t(level)] = m.thresholds[size_t(level)];
      }
      // Rebuilt after the account and address are set, so the search text includes them.
      hooks.RebuildUnitSearchText(u);
      created = true;
    }
    log.LogDisplay(QStringLiteral("Finished loading Moxar database."));
  } catch (const std::exception& e) {
    log.ReportError(QStringLiteral("LoadMoxarDevices"), e);
  }
  return created;
}

}  // namespace portiva
