/*
 * Maps command names to frame builders and lists the menu entries that offer them. Table() fills a
 * name-to-builder map once on first use, and SimpleCommandFrame looks a name up there and calls
 * the builder with the unit and the time. MenuItems() builds the menu list once, in menu order,
 * and AllNames() reads the names from it. The partition commands are named the same way in both
 * places: a stem ("DoClose", "DoOpen", "DoBypass") plus "All" or a digit 1 to 4. This is why a
 * menu name such as "DoClose2" finds its builder.
 */
#include "common/command_frames.h"

#include <functional>
#include <map>

#include "common/command_frame_builder.h"
#include "common/frame_format.h"

namespace portiva::command {

namespace {

using Builder = std::function<QByteArray(int unit, const QDateTime& now)>;

// Partitions 1..4 are 0..3 on the wire; "All" is 255.
void AddPartitionCommands(std::map<QString, Builder>& table, const QString& stem,
                          const std::function<QByteArray(int, quint8)>& build) {
  // The "All" entry ignores the time and passes the all-partitions value as the partition byte.
  table[stem + QStringLiteral("All")] = [build](int unit, const QDateTime&) {
    return build(unit, frame::to_unit::kAllPartitions);
  };
  // Menu part N goes out as wire byte N-1, so "DoClose3" builds with partition 2. Each lambda
  // captures its own copy of part, so every entry keeps its own number after the loop moves on.
  for (quint8 part = 1; part <= 4; ++part) {
    table[stem + QString::number(part)] = [build, part](int unit, const QDateTime&) {
      return build(unit, quint8(part - 1));
    };
  }
}

// The map is built once in a function-local static, whose initialization C++ makes thread-safe.
// After that it is only read.
const std::map<QString, Builder>& Table() {
  static const std::map<QString, Builder> table = [] {
    std::map<QString, Builder> t;
    // plain fits a builder that takes only the unit to the Builder signature by dropping the time.
    const auto plain = [&t](const QString& name, QByteArray (*build)(int)) {
      t[name] = [build](int unit, const QDateTime&) { return build(unit); };
    };
    plain(QStringLiteral("Get Ping"), BuildGetPingFrame);
    plain(kGetAutomaticTest, BuildGetAutomaticTestFrame);
    plain(QStringLiteral("Get GSM Level"), BuildGetGsmLevelFrame);
    plain(QStringLiteral("Get GSM Info"), BuildGetGsmInfoFrame);
    plain(kGetDeviceInfo, BuildGetDeviceInfoFrame);
    plain(QStringLiteral("Get Security Status"), BuildGetSecurityStatusFrame);
    plain(QStringLiteral("InitRemoteConfig"), BuildStartRemoteConfigFrame);
    plain(QStringLiteral("InitFOTA"), BuildStartFotaFrame);
    plain(QStringLiteral("Clear Storage"), BuildClearStorageFrame);
    plain(QStringLiteral("Restart Device"), BuildRestartDeviceFrame);
    plain(kGetLockStatus, BuildGetLockStatusFrame);
    // Set Time is the only table entry whose builder uses the time argument; every other entry
    // ignores it.
    t[kSetTime] = [](int unit, const QDateTime& now) { return BuildSetTimeFrame(unit, now); };
    // Arm and disarm share one builder and differ only in the bool: DoClose passes true and DoOpen
    // passes false.
    AddPartitionCommands(t, QStringLiteral("DoClose"), [](int unit, quint8 p) { return BuildArmDisarmFrame(unit, true, p); });
    AddPartitionCommands(t, QStringLiteral("DoOpen"), [](int unit, quint8 p) { return BuildArmDisarmFrame(unit, false, p); });
    AddPartitionCommands(t, QStringLiteral("DoBypass"), [](int unit, quint8 p) { return BuildBypassFrame(unit, p); });
    return t;
  }();
  return table;
}

}  // namespace

// The lock, unlock, change-unit-ID and change-account entries appear in this menu but have no
// builder in Table(). SimpleCommandFrame therefore returns an empty array for them.
const QList<TCommandMenuItem>& MenuItems() {
  static const QList<TCommandMenuItem> items = [] {
    using G = TCommandGroup;
    QList<TCommandMenuItem> v{
        {QStringLiteral("Get Ping"), QStringLiteral("Get Ping"), G::Request},
        {QStringLiteral("Get Automatic Test"), kGetAutomaticTest, G::Request},
        {QStringLiteral("Get GSM Level"), QStringLiteral("Get GSM Level"), G::Request},
        {QStringLiteral("Get GSM Information"), QStringLiteral("Get GSM Info"), G::Request},
        {QStringLiteral("Get Device Information"), kGetDeviceInfo, G::Request},
        {QStringLiteral("Get Security Status"), QStringLiteral("Get Security Status"), G::Request},
        {QStringLiteral("Set Time"), kSetTime, G::Request},
    };
    // "Arm [All Parts]", "Arm [Part 1]".."Arm [Part 4]" and their names "DoCloseAll", "DoClose1"...
    const auto partitions = [&v](const QString& verb, const QString& all, const QString& stem, G group) {
      // For the Arm call this adds the caption "Arm [All Parts]" with the name "DoCloseAll". The
      // loop then adds "Arm [Part 1]" with "DoClose1", and so on up to part 4.
      v.append({verb + QStringLiteral(" [") + all + QLatin1Char(']'), stem + QStringLiteral("All"), group});
      for (int part = 1; part <= 4; ++part) {
        v.append({QStringLiteral("%1 [Part %2]").arg(verb).arg(part), stem + QString::number(part), group});
      }
    };
    partitions(QStringLiteral("Arm"), QStringLiteral("All Parts"), QStringLiteral("DoClose"), G::Arm);
    partitions(QStringLiteral("Disarm"), QStringLiteral("All Parts"), QStringLiteral("DoOpen"), G::Disarm);
    partitions(QStringLiteral("Bypass"), QStringLiteral("All parts"), QStringLiteral("DoBypass"), G::Bypass);
    v.append({
        {QStringLiteral("Initiate Remote Configuration"), QStringLiteral("InitRemoteConfig"), G::Setup},
        {QStringLiteral("Initiate FOTA"), QStringLiteral("InitFOTA"), G::Setup},
        {QStringLiteral("Change Unit ID"), kChangeUnitId, G::Important},
        {QStringLiteral("Change Account"), kChangeAccount, G::Important},
        {QStringLiteral("Clear Storage"), QStringLiteral("Clear Storage"), G::Important},
        {QStringLiteral("Restart Device"), QStringLiteral("Restart Device"), G::Important},
        {QStringLiteral("Lock Configuration"), kLockConfig, G::Important},
        {QStringLiteral("Unlock Configuration"), kUnlockConfig, G::Important},
        {QStringLiteral("Refresh Lock Status"), kGetLockStatus, G::Important},
    });
    return v;
  }();
  return items;
}

// The names keep menu order and include the commands that have no table builder.
QStringList AllNames() {
  QStringList names;
  for (const TCommandMenuItem& item : MenuItems()) names << item.name;
  return names;
}

// An unknown name, or one without a builder, gives an empty QByteArray rather than throwing, so
// callers can test the result with isEmpty.
QByteArray SimpleCommandFrame(const QString& name, int unit, const QDateTime& now) {
  const auto& table = Table();
  const auto it = table.find(name);
  return it == table.end() ? QByteArray() : it->second(unit, now);
}

}  // namespace portiva::command
