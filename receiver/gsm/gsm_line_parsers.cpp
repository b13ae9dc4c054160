/*
 * Classifies lines from a GSM modem by their leading text and reads the fields of registration,
 * operator, signal quality, indication and message-list replies. Each reader takes one whole line
 * and returns a reading or an empty result; only the signal reader throws, on a value that is not
 * a number. The fixed offsets count the reply prefix plus one blank, as in "+CREG: 1".
 */
#include "receiver/gsm/gsm_line_parsers.h"

#include <QStringList>
#include <array>
#include <stdexcept>

#include "common/delimited_text.h"

namespace portiva {

namespace {

struct Prefix {
  const char* text;
  GsmLineKind kind;
};

// The prefixes are compared case-sensitively in table order and the first match wins; "OK" also
// matches any longer line that begins with it.
constexpr std::array<Prefix, 14> kPrefixes{{
    {"+CMTI:", GsmLineKind::Cmti},
    {"+WIND:", GsmLineKind::Wind},
    {"+CREG:", GsmLineKind::Creg},
    {"^SYSSTART", GsmLineKind::Started},
    {"START", GsmLineKind::Started},
    {"+CMGL:", GsmLineKind::Cmgl},
    {"+COPS:", GsmLineKind::Cops},
    {"+CSQ:", GsmLineKind::Csq},
    {"06,", GsmLineKind::SmsText},
    {"07,", GsmLineKind::SmsText},
    {"0030", GsmLineKind::SmsText},
    {"35", GsmLineKind::SmsText},
    {"0033", GsmLineKind::SmsText},
    {"OK", GsmLineKind::Ok},
}};

// The text after "+XXXX: " (prefix and blank), that is from the 1-based character `from` on.
QString From(const QString& line, int from) { return line.mid(from - 1); }

}  // namespace

// A line with none of the table's prefixes is checked for ERROR and is otherwise Other.
GsmLineKind ClassifyGsmLine(const QString& line) {
  for (const Prefix& p : kPrefixes) {
    if (line.startsWith(QLatin1String(p.text))) return p.kind;
  }
  if (line.startsWith(QLatin1String("ERROR"))) return GsmLineKind::Error;
  return GsmLineKind::Other;
}

TCregReading ReadCreg(const QString& line) {
  // Takes everything from the eighth character on, so "+CREG: 1" reads "1". Only a lone status
  // digit from 0 to 5 matches; any other text gives a default reading.
  const QString status = From(line, 8);
  if (status == QLatin1String("0"))
    return {QStringLiteral("[GSM] Network: Not registered, ME is not currently searching a new operator to register to."),
            false};
  if (status == QLatin1String("1")) return {QStringLiteral("[GSM] Network: Registered, home network."), true};
  if (status == QLatin1String("2"))
    return {QStringLiteral("[GSM] Network: Not registered, but ME is currently searching a new operator to register to."),
            false};
  if (status == QLatin1String("3")) return {QStringLiteral("[GSM] Network: Registration denied."), false};
  // Status 4 leaves the second member empty (std::nullopt) and sets the reading's third member.
  if (status == QLatin1String("4")) return {QStringLiteral("[GSM] Network: Unknown."), std::nullopt, true};
  if (status == QLatin1String("5")) return {QStringLiteral("[GSM] Network: Registered, roaming."), true};
  return {};
}

std::optional<QString> ReadCopsOperator(const QString& line) {
  // The text between the second and third commas, quotes kept: "+COPS: 0,0,\"Op\",2" gives
  // "\"Op\"". A line with one comma gives all the text after it, and a line with none gives
  // nothing.
  qsizetype comma = line.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  QString rest = line.mid(comma + 1);
  comma = rest.indexOf(QLatin1Char(','));
  if (comma >= 0) rest = rest.mid(comma + 1);
  comma = rest.indexOf(QLatin1Char(','));
  if (comma >= 0) rest.truncate(comma);
  return rest;
}

std::optional<int> ReadCsqValue(const QString& line) {
  const qsizetype comma = line.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  // Reads from index 6 up to the first comma, so "+CSQ: 17,99" gives 17. A comma before index 6
  // leaves empty text, which throws.
  const QString text = line.mid(6, qMax<qsizetype>(0, comma - 6));
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok) throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  return value;
}

std::optional<int> SignalImageOf(int value) {
  // Values below 2 give image 0, 2 to 6 give 1, 7 to 13 give 2, 14 to 21 give 3, 22 to 98 give 4,
  // and 99 gives 0; values above 99 give no image.
  if (value < 2) return 0;
  if (value <= 6) return 1;
  if (value <= 13) return 2;
  if (value <= 21) return 3;
  if (value <= 98) return 4;
  if (value == 99) return 0;
  return std::nullopt;
}

TWindReading ReadWind(const QString& line) {
  struct Entry {
    const char* value;
    const char* message;
    bool initialise;
  };
  static constexpr std::array<Entry, 9> kEntries{{
      {"1", "[GSM] Modem: Hardware SIM Insert/Remove indication or SIM presence after software reset.", false},
      {"2", "[GSM] Modem: Calling party alert indication.", false},
      {"4", "[GSM] Modem: Module is ready to treat commands.", true},
      {"8", "[GSM] Modem: Indication that the module is ready to treat all commands", true},
      {"16", "[GSM] Modem: Indication that a new call identifier has been created.", false},
      {"32", "[GSM] Modem: Indication that an active, held or waiting call has been released by network.", false},
      {"64", "[GSM] Modem: Network service available indication.", false},
      {"128", "[GSM] Modem: Network lost indication.", false},
      {"256", "[GSM] Modem: Audio ON indication.", false},
  }};
  // The value must be the whole text after "+WIND: ", otherwise the result is a default reading;
  // only 4 and 8 ask for initialisation.
  const QString value = From(line, 8);
  for (const Entry& e : kEntries) {
    if (value == QLatin1String(e.value)) return {QString::fromLatin1(e.message), e.initialise};
  }
  return {};
}

TCmglReading ReadCmgl(const QString& line) {
  TCmglReading reading;
  const qsizetype comma = line.indexOf(QLatin1Char(','));
  // The index is the text from 0-based position 7 up to the first comma, so "+CMGL: 3,..." gives
  // "3"; it stays unset when no comma comes after position 7.
  if (comma > 7) reading.index = line.mid(7, comma - 7);
  reading.textFollows = line.contains(QLatin1String("REC UNREAD")) || line.contains(QLatin1String("REC READ"));
  const QStringList fields = SplitDelimitedText(line, QLatin1Char(','));
  // The sender is the fourth comma-separated field, taken only when the line has more than four
  // fields.
  if (fields.size() > 4) reading.sender = fields[3];
  return reading;
}

}  // namespace portiva
