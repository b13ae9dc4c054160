/*
 * Maps TSettings fields to INI keys through one table, kIniKeys, used in both directions.
 * ReadIniSettings fills settings from text: a missing key takes the table's default text, and a
 * repeated key takes its first value. WriteIniSettings merges the current values into the existing
 * text, keeping sections and keys outside the table. IniSettingsProblems first scans the text line
 * by line for bad syntax, unknown or repeated keys and values that do not parse. It then runs the
 * settings dialog's row checks on the parsed result. Each field's type, held as a variant of
 * member pointers, picks how its text is parsed, checked and written.
 */
#include "receiver/config/ini_settings_format.h"

#include "receiver/config/settings_rows.h"

#include <QList>
#include <QStringList>

// Only the 8-bit flavour is used: without SI_NO_CONVERSION the header wants a UTF conversion
// library. The packaged header keeps its template bodies behind SI_IMPLEMENTATION.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace portiva {
namespace {

using Field = std::variant<bool TSettings::*, quint16 TSettings::*, qint16 TSettings::*, qint32 TSettings::*,
                           QString TSettings::*, TMsCommunicationTypeEnum TSettings::*,
                           TMsProtcolEnum TSettings::*, TMsSiaIpTokenEnum TSettings::*>;

// One table row: the section and key, the field it fills as a typed member pointer, and a default
// that goes through the same parsing as text read from the file.
struct IniKey {
  const char* section;
  const char* name;
  Field field;
  const char* defaultText;  // what a missing key reads as, in the file's own form
};

// Each key is named after its field. Written in this order.
#define PORTIVA_INI_KEY(section, field, defaultText) \
  IniKey { section, #field, &TSettings::field, defaultText }

// Every bool and integer default must parse as an integer, because ReadIniSettings dereferences
// the default's parse unchecked when the file's value does not parse.
const IniKey kIniKeys[] = {
    PORTIVA_INI_KEY("General", AutoStartUp, "0"),
    PORTIVA_INI_KEY("General", SystemTray, "0"),
    PORTIVA_INI_KEY("General", PlaySounds, "1"),
    PORTIVA_INI_KEY("General", FullLog, "1"),
    PORTIVA_INI_KEY("ViewerSettings", UseViewerAuth, "0"),
    PORTIVA_INI_KEY("ViewerSettings", UseWebApiAuth, "0"),
    PORTIVA_INI_KEY("ViewerSettings", ViewerListenPort, "40444"),
    PORTIVA_INI_KEY("ViewerSettings", WebViewerPort, "40555"),
    PORTIVA_INI_KEY("MsSettings", ReceiverNumber, "7"),
    PORTIVA_INI_KEY("MsSettings", LineNumber, "7"),
    PORTIVA_INI_KEY("MsSettings", PingInvToMonitSoft, "60"),
    PORTIVA_INI_KEY("MsSettings", MsgInvToMonitSoft, "100"),
    PORTIVA_INI_KEY("MsSettings", MsComPort, ""),
    PORTIVA_INI_KEY("MsSettings", MsIpAddress, "127.0.0.1"),
    PORTIVA_INI_KEY("MsSettings", MsPort, "3369"),
    PORTIVA_INI_KEY("MsSettings", MsConnectionType, "None"),
    PORTIVA_INI_KEY("MsSettings", MsProtocol, "AdemcoCid"),
    PORTIVA_INI_KEY("MsSettings", MsSiaIpToken, "ADM_CID"),
    PORTIVA_INI_KEY("ReceiverSettings", TcpUdpSrvPort, "33665"),
    PORTIVA_INI_KEY("ReceiverSettings", EncryptionKey, "B6E2"),
    PORTIVA_INI_KEY("ReceiverSettings", ConfigLockKey, ""),
    PORTIVA_INI_KEY("ReceiverSettings", CommTrouble1, "15"),
    PORTIVA_INI_KEY("ReceiverSettings", CommTrouble2, "60"),
    PORTIVA_INI_KEY("ReceiverSettings", CommTrouble3, "240"),
    PORTIVA_INI_KEY("ReceiverSettings", CommTrStartUpDelay, "7"),
    PORTIVA_INI_KEY("ReceiverSettings", CommTrEventCode, "350"),
    PORTIVA_INI_KEY("ReceiverSettings", CTFlood_AmountOfTroubles, "0"),
    PORTIVA_INI_KEY("ReceiverSettings", CTFlood_AmountOfRestTroubles, "0"),
    PORTIVA_INI_KEY("ReceiverSettings", CTFlood_VantorAccountID, "9999"),
    PORTIVA_INI_KEY("ReceiverSettings", CTFlood_CIDMsg, "35000999"),
    PORTIVA_INI_KEY("ReceiverSettings", DaylightSavingTime, "1"),
    PORTIVA_INI_KEY("GsmSettings", GsmCommType, "None"),
    PORTIVA_INI_KEY("GsmSettings", GSM_SerialPort, ""),
    PORTIVA_INI_KEY("GsmSettings", GSM_IP, "127.0.0.1"),
    PORTIVA_INI_KEY("GsmSettings", GSM_Port, "1212"),
    PORTIVA_INI_KEY("GsmSettings", GSMReceiverNumber, "7"),
    PORTIVA_INI_KEY("GsmSettings", GSMLineNumber, "7"),
    PORTIVA_INI_KEY("GsmSettings", GSMmodem_CIDMsg, "35400999"),
    PORTIVA_INI_KEY("GsmSettings", GSMnetwork_CIDMsg, "35800999"),
    PORTIVA_INI_KEY("GsmSettings", UsePhoneWhitelist, "0"),
    PORTIVA_INI_KEY("GsmSettings", GSMmodemFailDetection, "0"),
    PORTIVA_INI_KEY("GsmSettings", GSMnetworkFailDetection, "0"),
    PORTIVA_INI_KEY("GsmSettings", GSMmodemFailDetected, "0"),
    PORTIVA_INI_KEY("GsmSettings", GSMnetworkFailDetected, "0"),
    PORTIVA_INI_KEY("EventJournal", EventJournalCapacity, "1000000"),
    PORTIVA_INI_KEY("EventJournal", EventHistoryDays, "90"),
};

#undef PORTIVA_INI_KEY

// Merges lambdas into one visitor for std::visit; the deduction guide below lets Overloaded{...}
// be written without template arguments.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Decimal, or hexadecimal after "0x"/"0X" (taken as the 32 bits of the value, as the platform's
// INI reader does); nothing when the text is not a number.
std::optional<qint32> ParseIniInteger(const QString& text) {
  // For example, " 0xFFFFFFFF " reads as -1 and "40444" as 40444, while "12abc", "0x" and "" give
  // nothing.
  const QString trimmed = text.trimmed();
  bool ok = false;
  if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    const quint32 value = trimmed.mid(2).toUInt(&ok, 16);
    if (ok) return static_cast<qint32>(value);
  } else {
    const qint32 value = trimmed.toInt(&ok, 10);
    if (ok) return value;
  }
  return std::nullopt;
}

// SimpleIni's case-insensitive flavour (CSimpleIniCaseA is the case-sensitive one); UTF-8,
// "key=value" without blanks. The reader keeps every value of a repeated key (in file order, so
// the first can win); the writer keeps one.
class Ini : public CSimpleIniA {
 public:
  explicit Ini(bool multiKey = false)
      : CSimpleIniA(/*a_bIsUtf8=*/true, /*a_bMultiKey=*/multiKey, /*a_bMultiLine=*/false) {
    SetSpaces(false);
  }
};

template <typename E>
QString ChoiceProblem(const QString& name, const QString& text) {
  // Valid when the text names a defined choice; otherwise the message lists every name in
  // TEnumNames order.
  if (IsValidChoice(EnumFromName<E>(text))) return {};
  QStringList choices;
  for (const char* choice : TEnumNames<E>::names) choices << QLatin1String(choice);
  return QStringLiteral("%1=%2 is none of %3").arg(name, text, choices.join(QStringLiteral(", ")));
}

template <typename T>
QString NumberProblem(const QString& name, const QString& text) {
  // The text is parsed as qint32 first and then range-checked for the field's type. For example,
  // 70000 in a quint16 field is reported as outside 0..65535, and 0xFFFFFFFF in a qint32 field
  // reads as -1 and passes.
  const auto number = ParseIniInteger(text);
  if (!number) return QStringLiteral("%1=%2 is not a number; the default is used").arg(name, text);
  if (*number < std::numeric_limits<T>::min() || *number > std::numeric_limits<T>::max()) {
    return QStringLiteral("%1=%2 is outside %3..%4")
        .arg(name, text)
        .arg(std::numeric_limits<T>::min())
        .arg(std::numeric_limits<T>::max());
  }
  return {};
}

// The problem of one value of `key`; empty when it reads as written.
QString ValueProblem(const IniKey& key, const QString& text) {
  const QString name = QLatin1String(key.name);
  // Bools accept any 32-bit integer, not just 0 and 1, matching the reader, which takes every
  // nonzero value as true; QString values are never a problem.
  return std::visit(Overloaded{
                        [&](bool TSettings::*) { return NumberProblem<qint32>(name, text); },
                        [&](QString TSettings::*) { return QString(); },
                        [&](TMsCommunicationTypeEnum TSettings::*) { return ChoiceProblem<TMsCommunicationTypeEnum>(name, text); },
                        [&](TMsProtcolEnum TSettings::*) { return ChoiceProblem<TMsProtcolEnum>(name, text); },
                        [&](TMsSiaIpTokenEnum TSettings::*) { return ChoiceProblem<TMsSiaIpTokenEnum>(name, text); },
                        [&](auto TSettings::*f) {
                          // The catch-all covers the integer fields; decltype is unevaluated, and
                          // the member's own type picks the limits.
                          return NumberProblem<std::remove_reference_t<decltype(TSettings().*f)>>(name, text);
                        },
                    },
                    key.field);
}

// The value text of `key` as the file holds it. A field holding no valid choice is written as the
// first choice, as the dialog shows it.
QString KeyText(const IniKey& key, const TSettings& settings) {
  // An invalid enum value falls back to the enum's zero value before its name is taken.
  const auto choice = [](auto value) { return EnumName(IsValidChoice(value) ? value : decltype(value){}); };
  // Bools are written as 1 or 0, so a hand-written 2 becomes 1 on the next write. Numbers are
  // written in decimal, so 0x10 read from the file comes back as 16.
  return std::visit(Overloaded{
                        [&](bool TSettings::*f) { return QString::fromLatin1(settings.*f ? "1" : "0"); },
                        [&](QString TSettings::*f) { return settings.*f; },
                        [&](TMsCommunicationTypeEnum TSettings::*f) { return choice(settings.*f); },
                        [&](TMsProtcolEnum TSettings::*f) { return choice(settings.*f); },
                        [&](TMsSiaIpTokenEnum TSettings::*f) { return choice(settings.*f); },
                        [&](auto TSettings::*f) { return QString::number(settings.*f); },
                    },
                    key.field);
}

}  // namespace

// One pair per table row, in table order, with each value exactly as WriteIniSettings would store
// it.
std::vector<std::pair<QString, QString>> IniSettingsTexts(const TSettings& settings) {
  std::vector<std::pair<QString, QString>> texts;
  for (const IniKey& key : kIniKeys) texts.emplace_back(QLatin1String(key.name), KeyText(key, settings));
  return texts;
}

LineProblems IniSettingsProblems(const QByteArray& iniText) {
  LineProblems problems;
  // Starts empty, so keys before the first section header fall in no known section and are
  // skipped, like keys of other programs' sections.
  QString section;
  std::map<QString, int> seen;  // "section/key" in lower case -> its first line
  std::map<QString, int> keyLines;  // key name in lower case -> the line whose value counts
  // Split on "\n" only; the trim below drops a trailing "\r", so CRLF files number their lines the
  // same way.
  const QList<QByteArray> lines = iniText.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const int lineNo = i + 1;
    const QString line = QString::fromUtf8(lines[i]).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      if (!line.endsWith(QLatin1Char(']'))) problems.push_back({lineNo, QStringLiteral("a section line without \"]\"")});
      section = line.mid(1, line.size() - 2).trimmed();
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Covers both a missing "=" (-1) and an empty name: "=5" has its "=" at 0.
    if (equals < 1) {
      problems.push_back({lineNo, QStringLiteral("not a key=value line")});
      continue;
    }
    const QString name = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    const IniKey* key = nullptr;
    bool knownSection = false;
    // The whole table is scanned case-insensitively. A section match alone marks the section as
    // known, so a misspelt key in [General] is reported.
    for (const IniKey& k : kIniKeys) {
      if (section.compare(QLatin1String(k.section), Qt::CaseInsensitive) != 0) continue;
      knownSection = true;
      if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) key = &k;
    }
    if (!knownSection) continue;  // other programs' sections are kept as they are
    if (!key) {
      problems.push_back({lineNo, QStringLiteral("unknown key %1 in section [%2]").arg(name, section)});
      continue;
    }
    const auto [first, isNew] = seen.emplace((section + u'/' + name).toLower(), lineNo);
    if (!isNew) {
      problems.push_back({lineNo, QStringLiteral("%1 is given before, on line %2, whose value is used").arg(name).arg(first->second)});
      continue;
    }
    // Keyed by name alone because the dialog rows know only key names; a problem found there is
    // placed on the line whose value was read.
    keyLines[QString::fromLatin1(key->name).toLower()] = lineNo;
    if (const QString problem = ValueProblem(*key, value); !problem.isEmpty()) problems.push_back({lineNo, problem});
  }

  // The dialog's own checks, on the values as read; a key the file lacks has its valid default.
  TSettings settings;
  // Parsed with the program's own reader, so the dialog checks see defaults and first-of-repeated
  // values as they will run. Text SimpleIni cannot load throws out of here.
  ReadIniSettings(iniText, settings);
  for (int id = 0; id < kSettingsRowCount; ++id) {
    const char* keyName = SettingsRowKey(id);
    if (!keyName) continue;
    const auto line = keyLines.find(QString::fromLatin1(keyName).toLower());
    if (line == keyLines.end()) continue;
    const QString text = SettingsRowText(id, settings);
    // The hint's CRLF breaks become "; " so each problem stays on one line.
    if (!CheckValue(id, text, settings).valid) {
      const TSettingsRowDef& row = SettingsRows()[static_cast<std::size_t>(id)];
      problems.push_back({line->second, QStringLiteral("%1=%2 is not valid: %3")
                                            .arg(QLatin1String(keyName), text,
                                                 QString::fromLatin1(row.hint).replace(QStringLiteral("\r\n"), QStringLiteral("; ")))});
    }
  }
  // A stable sort by line keeps the scan's problems ahead of the dialog's on the same line, each
  // group in its own order.
  std::stable_sort(problems.begin(), problems.end(), [](const TLineProblem& a, const TLineProblem& b) { return a.line < b.line; });
  return problems;
}

QStringList ReadIniSettings(const QByteArray& iniText, TSettings& settings) {
  // Multi-key mode keeps every value of a repeated key, so the first in file order can be chosen
  // below.
  Ini ini(/*multiKey=*/true);
  if (ini.LoadData(iniText.constData(), static_cast<size_t>(iniText.size())) < 0) {
    throw std::runtime_error("Err in ReadIniSettings: cannot parse the settings text");
  }
  QStringList repeated;
  for (const IniKey& key : kIniKeys) {
    CSimpleIniA::TNamesDepend values;
    ini.GetAllValues(key.section, key.name, values);
    values.sort(CSimpleIniA::Entry::LoadOrder());  // the file's order: the first one wins
    const char* stored = values.empty() ? nullptr : values.front().pItem;
    // Reported to the caller as e.g. "[General] PlaySounds"; the first value is still the one
    // used.
    if (values.size() > 1) repeated << QStringLiteral("[%1] %2").arg(QLatin1String(key.section), QLatin1String(key.name));
    const QString text = QString::fromUtf8(stored ? stored : key.defaultText);
    // A value that does not parse takes the default's number; for example, ViewerListenPort=abc
    // reads as 40444.
    const auto integer = [&] { return ParseIniInteger(text).value_or(*ParseIniInteger(QLatin1String(key.defaultText))); };
    // Bools are true for any nonzero number, so PlaySounds=2 is true. A narrow field keeps the low
    // bits: 70000 in a quint16 becomes 4464.
    std::visit(Overloaded{
                   [&](bool TSettings::*f) { settings.*f = integer() != 0; },
                   [&](QString TSettings::*f) { settings.*f = text; },
                   [&](TMsCommunicationTypeEnum TSettings::*f) { settings.*f = EnumFromName<TMsCommunicationTypeEnum>(text); },
                   [&](TMsProtcolEnum TSettings::*f) { settings.*f = EnumFromName<TMsProtcolEnum>(text); },
                   [&](TMsSiaIpTokenEnum TSettings::*f) { settings.*f = EnumFromName<TMsSiaIpTokenEnum>(text); },
                   // Narrower fields keep the low bits of a hand-edited value: no range checks here.
                   [&](auto TSettings::*f) { settings.*f = static_cast<std::remove_reference_t<decltype(settings.*f)>>(integer()); },
               },
               key.field);
  }
  // Every table field has been overwritten, so nothing earlier in settings survives the read.
  return repeated;
}

QByteArray WriteIniSettings(const TSettings& settings, const QByteArray& existingIniText) {
  // Single-value mode, so SetValue replaces an existing value and a repeated key collapses to one.
  Ini ini;
  if (ini.LoadData(existingIniText.constData(), static_cast<size_t>(existingIniText.size())) < 0) {
    throw std::runtime_error("Err in WriteIniSettings: cannot parse the existing settings text");
  }
  for (const IniKey& key : kIniKeys) {
    // Every table key is written, so a file lacking some keys gains them with the current values.
    if (ini.SetValue(key.section, key.name, KeyText(key, settings).toUtf8().constData()) < 0) {
      throw std::runtime_error("Err in WriteIniSettings: out of memory");
    }
  }
  std::string out;
  // No UTF-8 byte-order mark is written.
  if (ini.Save(out, /*a_bAddSignature=*/false) < 0) {
    throw std::runtime_error("Err in WriteIniSettings: cannot format the settings text");
  }
  return QByteArray::fromStdString(out);
}

}  // namespace portiva
