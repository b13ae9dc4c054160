#pragma once
// The SMS whitelist entry, its status texts, its filter text and the two CSV formats (the
// whitelist file and the SIM card list). Pure code without I/O; safe from any thread.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace portiva {

enum TPhoneStatusEnum : quint8 {
  kPhoneActive = 0,
  kPhonePending = 1,
  kPhoneNoCommunication = 2,
  kPhoneNotAuthorized = 3,
};

// Field widths of an entry; longer texts are cut.
inline constexpr int kWhitelistPhoneMax = 15;
inline constexpr int kWhitelistAccountMax = 8;
inline constexpr int kWhitelistImeiMax = 15;

struct TPhoneInfoStruct {
  quint8 inUse = 0;       // 1 = entry present
  QString phone;
  QString account;        // account last seen with this phone
  QString imei;           // IMEI last given for this phone
  QDateTime lastMsgTime;  // null = never
  quint8 status = kPhoneActive;
  QString searchText;     // what the filter searches, lower case
};

// "Active", "Pending", "No communication", "Not authorized"; empty for any other value.
QString PhoneStatusText(int status);

// The status named by its exact text; `fallback` for any other text.
int PhoneStatusFromText(const QString& text, int fallback);

// "yyyy-MM-dd hh:mm:ss", empty for a null time.
QString WhitelistTimeText(const QDateTime& time);

// "<phone> <account lower> <IMEI> <time> <status lower>".
QString WhitelistSearchText(const TPhoneInfoStruct& entry);

// First line of the whitelist file and of exports.
inline constexpr char kWhitelistHeader[] = "Phone Number,Account,Imei,LastMsgTime,Status";
// First line of a SIM card list.
inline constexpr char kSimListHeader[] = "IMSI,ICCID,MSISDN,account ID,IMEI,FW_version";

// One data line of the whitelist file: every value in double quotes, comma separated (no line end).
QString WhitelistFileLine(const TPhoneInfoStruct& entry);

enum class WhitelistFileFormat { Unknown, Whitelist, SimList };

// The format named by a file's first line.
WhitelistFileFormat WhitelistFormatOfHeader(const QString& firstLine);

// What one data line of an import file gives.
struct TWhitelistImportRow {
  QString phone;  // empty: the record is corrupted
  QString account;
  QString imei;
  QDateTime lastMsgTime;     // null when the line has none
  int status = kPhonePending;
  QString dateError;         // non-empty when the LastMsgTime column could not be read
};

// Reads one data line. An account of 8 characters beginning "0000" is cut to its last 4; an
// account that is not 4 or 8 hexadecimal digits empties the phone; a phone without a leading "+"
// gets one; texts are cut to the entry's widths, leaving no white space or half a character at
// the cut. A LastMsgTime that cannot be read ends the line
// there: phone, account and IMEI stay, with no time and status Pending, and dateError says why.
TWhitelistImportRow ParseWhitelistImportLine(const QString& line, WhitelistFileFormat format);

// The lines of a text file as the whitelist reads them: CR LF, LF or CR end a line, and a line end
// at the very end adds no empty line.
QStringList SplitFileLines(const QString& text);

}  // namespace portiva
