/*
 * Converts whitelist entries to and from text: status names, the search text the grid filter
 * matches, and the quoted CSV line written to the whitelist file. It also parses lines from a
 * whitelist file or a SIM card list, told apart by the header. The parser cuts fields to the same
 * widths the table uses, so a saved entry reads back as it was written.
 */
#include "receiver/gsm/whitelist_format.h"

#include <array>

#include "common/delimited_text.h"
#include "common/frame_fields.h"
#include "common/local_time.h"

namespace portiva {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The array index is the stored status value, so PhoneStatusText and PhoneStatusFromText both
// depend on this order.
const std::array<QString, 4> kStatusTexts = {QStringLiteral("Active"), QStringLiteral("Pending"),
                                              QStringLiteral("No communication"), QStringLiteral("Not authorized")};

QString Field(const QStringList& fields, int oneBased) {
  // Field numbers count from 1; a field past the end reads as empty.
  return oneBased <= fields.size() ? fields[oneBased - 1].trimmed() : QString();
}

// Cuts a field to its width so that it reads back the same from the whitelist file: fields are
// read trimmed, so a cut ending in white space loses it, and half a surrogate pair is dropped.
void CutToWidth(QString& text, int width) {
  if (text.size() <= width) return;
  text.truncate(width);
  // A cut right after a high surrogate would leave half a character; dropping it keeps the text
  // whole.
  if (text.back().isHighSurrogate()) text.chop(1);
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
}

}  // namespace

QString PhoneStatusText(int status) {
  // A status outside 0 to 3 is written as empty text, which PhoneStatusFromText turns back into
  // its fallback.
  return status >= 0 && status < int(kStatusTexts.size()) ? kStatusTexts[size_t(status)] : QString();
}

int PhoneStatusFromText(const QString& text, int fallback) {
  for (size_t i = 0; i < kStatusTexts.size(); ++i) {
    if (text == kStatusTexts[i]) return int(i);
  }
  return fallback;
}

// A null time writes as empty, and the parser leaves an empty time field null, so the round trip
// holds.
QString WhitelistTimeText(const QDateTime& time) { return time.isNull() ? QString() : time.toString(kTimeFormat); }

QString WhitelistSearchText(const TPhoneInfoStruct& entry) {
  return QStringLiteral("%1 %2 %3 %4 %5")
      .arg(entry.phone, entry.account.toLower(), entry.imei, WhitelistTimeText(entry.lastMsgTime),
           PhoneStatusText(entry.status).toLower());
}

QString WhitelistFileLine(const TPhoneInfoStruct& entry) {
  // An imported phone or IMEI may hold a double quote; doubled, it reads back as it was.
  const auto quoted = [](QString value) {
    return QLatin1Char('"') + value.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
  };
  return QStringList{quoted(entry.phone), quoted(entry.account), quoted(entry.imei),
                     quoted(WhitelistTimeText(entry.lastMsgTime)), quoted(PhoneStatusText(entry.status))}
      .join(QLatin1Char(','));
}

WhitelistFileFormat WhitelistFormatOfHeader(const QString& firstLine) {
  if (firstLine == QLatin1String(kWhitelistHeader)) return WhitelistFileFormat::Whitelist;
  if (firstLine == QLatin1String(kSimListHeader)) return WhitelistFileFormat::SimList;
  return WhitelistFileFormat::Unknown;
}

TWhitelistImportRow ParseWhitelistImportLine(const QString& line, WhitelistFileFormat format) {
  TWhitelistImportRow row;
  const QStringList fields = SplitDelimitedText(line, QLatin1Char(','));
  // Lines of three fields or fewer come back with an empty phone, which LoadLines logs as a
  // corrupted record.
  if (fields.size() <= 3 || format == WhitelistFileFormat::Unknown) return row;

  if (format == WhitelistFileFormat::SimList) {
    row.phone = Field(fields, 3);
    row.account = Field(fields, 4);
    row.imei = Field(fields, 5);
  } else {
    row.phone = Field(fields, 1);
    row.account = Field(fields, 2);
  }
  // An 8-character account with four leading zeros keeps its last 4, for example "00001234" gives
  // "1234".
  if (row.account.size() == 8 && row.account.startsWith(QLatin1String("0000"))) row.account = row.account.mid(4);
  if (!IsAccountText(row.account)) {
    // An invalid account empties the phone, so the whole row is refused.
    row.phone.clear();
    return row;
  }
  // Phones are stored with a leading '+', for example "123456" becomes "+123456"; an empty phone
  // stays empty.
  if (!row.phone.isEmpty() && !row.phone.startsWith(QLatin1Char('+'))) row.phone.prepend(QLatin1Char('+'));
  CutToWidth(row.phone, kWhitelistPhoneMax);

  if (format == WhitelistFileFormat::Whitelist) {
    row.imei = Field(fields, 3);
    const QString time = Field(fields, 4);
    if (!time.isEmpty()) {
      row.lastMsgTime = LocalDateTimeFromString(time, kTimeFormat);
      // An unreadable time returns early with the IMEI cut but the status left at its default, not
      // read from the line.
      if (!row.lastMsgTime.isValid()) {
        row.lastMsgTime = QDateTime();
        CutToWidth(row.imei, kWhitelistImeiMax);
        row.dateError = QStringLiteral("'%1' is not a valid date and time").arg(time);
        return row;
      }
    }
    // A missing or unknown status name becomes Pending.
    row.status = PhoneStatusFromText(Field(fields, 5), kPhonePending);
  }
  CutToWidth(row.imei, kWhitelistImeiMax);
  return row;
}

QStringList SplitFileLines(const QString& text) {
  QString normal = text;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = normal.split(QLatin1Char('\n'));
  // A final line ending would leave an empty last element, which is removed so it is not parsed as
  // a record; empty lines inside the text remain.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace portiva
