/*
 * Builds the viewer's unit command bytes. ViewerMenuCommands holds the fixed caption/name list.
 * UnitCommandData maps a name to either a zero-filled frame or a short text. The frame has its
 * type at byte 0, the unit ID at 4..7 and any payload from byte 8; the text is used for lock,
 * unlock and removal. UnitCommandMessage puts a little-endian unit ID and the NUL-terminated name
 * in front of that data. Part commands share one scheme: a prefix plus "All" or "1".."4", built by
 * the menu list and decoded by PartOf.
 */
#include "viewer/unit_command_data.h"

#include "common/unit_id_codec.h"

#include <QtEndian>

#include <optional>

namespace portiva {

namespace {

// Part byte meaning every part.
constexpr quint8 kAllParts = 255;

// n zero bytes with the frame type at 0 and the unit digits at 4..7.
QByteArray Frame(quint8 type, int unit, int size) {
  // Bytes 1..3 stay zero.
  QByteArray f(size, '\0');
  f[0] = char(type);
  f.replace(4, 4, UnitIdToBytes(unit));
  return f;
}

// The payload is written from byte 8, so callers size the frame as 8 plus the payload length: 10
// for two bytes, 14 for six.
QByteArray WithBytes(QByteArray frame, std::initializer_list<quint8> payload) {
  int at = 8;
  for (quint8 b : payload) frame[at++] = char(b);
  return frame;
}

// "All" or "1".."4" after a prefix: the part byte (0..3, or 255 for all).
std::optional<quint8> PartOf(const QString& name, QLatin1StringView prefix) {
  // "DoClose3" gives 2, "DoCloseAll" gives 255, and "DoClose5" or "DoClose" give nullopt.
  if (!name.startsWith(prefix)) return std::nullopt;
  const QStringView rest = QStringView(name).mid(prefix.size());
  if (rest == QLatin1String("All")) return kAllParts;
  if (rest.size() == 1 && rest[0] >= QLatin1Char('1') && rest[0] <= QLatin1Char('4'))
    return quint8(rest[0].unicode() - '1');
  return std::nullopt;
}

}  // namespace

const std::vector<TViewerMenuCommand>& ViewerMenuCommands() {
  // Built once, on the first call; every later call returns the same list.
  static const std::vector<TViewerMenuCommand> items = [] {
    std::vector<TViewerMenuCommand> v{
        {QStringLiteral("Get Ping"), QStringLiteral("Get Ping")},
        {QStringLiteral("Get Automatic Test"), QStringLiteral("Get Automatic Test")},
        {QStringLiteral("Get GSM Level"), QStringLiteral("Get GSM Level")},
        {QStringLiteral("Get GSM Information"), QStringLiteral("Get GSM Info")},
        {QStringLiteral("Get Device Information"), QStringLiteral("Get Device Info")},
        {QStringLiteral("Get Security Status"), QStringLiteral("Get Security Status")},
        {QStringLiteral("Set Time"), QStringLiteral("Set Time")},
    };
    const QString parts[] = {QStringLiteral("All"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                             QStringLiteral("4")};
    const auto partCaption = [](const QString& p, const char* all) {
      return p == QLatin1String("All") ? QString::fromLatin1(all) : QStringLiteral("[Part %1]").arg(p);
    };
    // Arm, disarm and bypass each add five items, All first and then parts 1..4; their names are
    // the ones PartOf decodes.
    for (const QString& p : parts) v.push_back({QStringLiteral("Arm ") + partCaption(p, "[All Parts]"), QStringLiteral("DoClose") + p});
    for (const QString& p : parts) v.push_back({QStringLiteral("Disarm ") + partCaption(p, "[All Parts]"), QStringLiteral("DoOpen") + p});
    for (const QString& p : parts) v.push_back({QStringLiteral("Bypass ") + partCaption(p, "[All parts]"), QStringLiteral("DoBypass") + p});
    v.insert(v.end(), {
        {QStringLiteral("Initiate Remote Configuration"), QStringLiteral("InitRemoteConfig")},
        {QStringLiteral("Initate FOTA"), QStringLiteral("InitFOTA")},
        {QStringLiteral("Change Unit ID"), QStringLiteral("Change UnitID")},
        {QStringLiteral("Change Account"), QStringLiteral("Change Account")},
        {QStringLiteral("Clear Storage"), QStringLiteral("Clear Storage")},
        {QStringLiteral("Restart Device"), QStringLiteral("Restart Device")},
        {QStringLiteral("Lock Configuration"), QStringLiteral("Lock Config")},
        {QStringLiteral("Unlock Configuration"), QStringLiteral("Unlock Config")},
        {QStringLiteral("Refresh Lock Status"), QStringLiteral("Get Lock Status")},
        {QStringLiteral("Delete"), QStringLiteral("Remove Unit")},
    });
    return v;
  }();
  return items;
}

QByteArray UnitCommandData(const QString& name, int unit, const QDateTime& now) {
  struct Plain {
    const char* name;
    quint8 type;
  };
  // Commands that carry no payload: an 8-byte frame holding just the type byte and the unit ID.
  static constexpr Plain kPlain[] = {
      {"Get Ping", 0x24},         {"Get Automatic Test", 0x2C}, {"Get GSM Level", 0x25},
      {"Get GSM Info", 0x33},     {"Get Device Info", 0x31},    {"Get Security Status", 0x28},
      {"InitRemoteConfig", 0x2F}, {"InitFOTA", 0x30},           {"Clear Storage", 0x26},
      {"Restart Device", 0x29},   {"Get Lock Status", 0x36},
  };
  for (const Plain& p : kPlain) {
    if (name == QLatin1String(p.name)) return Frame(p.type, unit, 8);
  }
  if (name == QLatin1String("Set Time")) {
    const QDate d = now.date();
    const QTime t = now.time();
    // The year is stored as its offset from 2000 in one byte. It is followed by month, day, hour,
    // minute and second, which fill bytes 8..13.
    return WithBytes(Frame(0x2A, unit, 14), {quint8(d.year() - 2000), quint8(d.month()), quint8(d.day()),
                                             quint8(t.hour()), quint8(t.minute()), quint8(t.second())});
  }
  // Arm and disarm share a type byte; the first payload byte is 1 for arm and 0 for disarm, and
  // the part byte follows.
  if (auto part = PartOf(name, QLatin1StringView("DoClose"))) return WithBytes(Frame(0x27, unit, 10), {1, *part});
  if (auto part = PartOf(name, QLatin1StringView("DoOpen"))) return WithBytes(Frame(0x27, unit, 10), {0, *part});
  if (auto part = PartOf(name, QLatin1StringView("DoBypass"))) return WithBytes(Frame(0x2E, unit, 9), {*part});
  if (name == QLatin1String("Lock Config")) return QByteArrayLiteral("lock");
  if (name == QLatin1String("Unlock Config")) return QByteArrayLiteral("unlock");
  if (name == QLatin1String("Remove Unit")) return QByteArrayLiteral("remove");
  // Empty for any name not handled above.
  return {};
}

QByteArray UnitCommandMessage(int unit, const QString& name, const QByteArray& data) {
  QByteArray m(4, '\0');
  // Unit 0x1234 is written as 34 12 00 00.
  qToLittleEndian<quint32>(quint32(unit), m.data());
  // Characters outside Latin-1 become '?'.
  m += name.toLatin1();
  m += '\0';
  m += data;
  return m;
}

}  // namespace portiva
