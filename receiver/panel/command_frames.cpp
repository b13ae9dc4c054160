/*
 * Maps command names to frame builders through a static table built on first use.
 * SimpleCommandFrame looks a name up and builds the frame for a unit and time, returning an empty
 * array for unknown names. AllNames gives the full ordered name list. Change Unit ID, Change
 * Account, Lock and Unlock appear in that list but have no table entry, so SimpleCommandFrame
 * returns empty for them.
 */
#include "receiver/panel/command_frames.h"

#include <functional>
#include <map>

#include "receiver/panel/frame_builder.h"
#include "receiver/panel/frame_format.h"

namespace portiva::command {

namespace {

using Builder = std::function<QByteArray(int unit, const QDateTime& now)>;

// Partitions 1..4 are 0..3 on the wire; "All" is 255.
void AddPartitionCommands(std::map<QString, Builder>& table, const QString& stem,
                          const std::function<QByteArray(int, quint8)>& build) {
  // "DoBypassAll" builds with kAllPartitions, and "DoBypass2" builds with partition 1.
  table[stem + QStringLiteral("All")] = [build](int unit, const QDateTime&) {
    return build(unit, frame::to_unit::kAllPartitions);
  };
  for (quint8 part = 1; part <= 4; ++part) {
    table[stem + QString::number(part)] = [build, part](int unit, const QDateTime&) {
      return build(unit, quint8(part - 1));
    };
  }
}

const std::map<QString, Builder>& Table() {
  // The local static is built once, on the first call, and that first build is thread-safe under
  // C++11; every later call shares the same map.
  static const std::map<QString, Builder> table = [] {
    std::map<QString, Builder> t;
    // Wraps builders that need only the unit; the time argument is dropped.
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
    // Set Time is the only table entry whose builder uses `now`.
    t[kSetTime] = [](int unit, const QDateTime& now) { return BuildSetTimeFrame(unit, now); };
    AddPartitionCommands(t, QStringLiteral("DoClose"), [](int unit, quint8 p) { return BuildArmDisarmFrame(unit, true, p); });
    AddPartitionCommands(t, QStringLiteral("DoOpen"), [](int unit, quint8 p) { return BuildArmDisarmFrame(unit, false, p); });
    AddPartitionCommands(t, QStringLiteral("DoBypass"), [](int unit, quint8 p) { return BuildBypassFrame(unit, p); });
    return t;
  }();
  return table;
}

}  // namespace

QStringList AllNames() {
  QStringList names = {QStringLiteral("Get Ping"), kGetAutomaticTest, QStringLiteral("Get GSM Level"),
                       QStringLiteral("Get GSM Info"), kGetDeviceInfo, QStringLiteral("Get Security Status"), kSetTime};
  for (const QString& stem : {QStringLiteral("DoClose"), QStringLiteral("DoOpen"), QStringLiteral("DoBypass")}) {
    names << stem + QStringLiteral("All");
    for (int part = 1; part <= 4; ++part) names << stem + QString::number(part);
  }
  // Names outside the table are listed here too, so the list is longer than the set
  // SimpleCommandFrame can build.
  names << QStringLiteral("InitRemoteConfig") << QStringLiteral("InitFOTA") << kChangeUnitId << kChangeAccount
        << QStringLiteral("Clear Storage") << QStringLiteral("Restart Device") << kLockConfig << kUnlockConfig
        << kGetLockStatus;
  return names;
}

QByteArray SimpleCommandFrame(const QString& name, int unit, const QDateTime& now) {
  const auto& table = Table();
  const auto it = table.find(name);
  // An unknown name gives an empty QByteArray, which callers can test with isEmpty.
  return it == table.end() ? QByteArray() : it->second(unit, now);
}

}  // namespace portiva::command
