// The viewer's command data: every menu item's frame byte for byte, the unit digits, the special
// commands' texts and message 31's layout.
#include "common/viewer_unit_commands.h"

#include <gtest/gtest.h>

#include <set>

#include "common/unit_command_plan.h"

namespace portiva {
namespace {

const QDateTime kNow(QDate(2026, 12, 31), QTime(23, 58, 7));

// The data the viewer sends for a command needing no input, to a unit no rule refuses: TCP, its
// lock status neither locked nor unlocked (so both lock commands pass), no IMEI (so the change
// commands, which need one and an answer, give none).
QByteArray UnitCommandData(const QString& name, int unit, const QDateTime& now) {
  command::TCommandUnit u;
  u.unit = unit;
  u.channel = 1;
  u.lockStatus = 3;
  command::TCommandInputs in;
  in.path = command::TCommandPath::Viewer;
  in.now = now;
  return command::PlanUnitCommand(u, name, in).data;
}

TEST(UnitCommandDataTest, EveryMenuItemGivesItsFrameOrText) {
  // Unit 0x1234: digits 04 03 02 01 at offsets 4..7.
  const std::map<QString, const char*> expected{
      {"Get Ping", "2400000004030201"},
      {"Get Automatic Test", "2C00000004030201"},
      {"Get GSM Level", "2500000004030201"},
      {"Get GSM Info", "3300000004030201"},
      {"Get Device Info", "3100000004030201"},
      {"Get Security Status", "2800000004030201"},
      {"Set Time", "2A000000040302011A0C1F173A07"},
      {"DoCloseAll", "270000000403020101FF"},
      {"DoClose1", "27000000040302010100"},
      {"DoClose4", "27000000040302010103"},
      {"DoOpenAll", "270000000403020100FF"},
      {"DoOpen2", "27000000040302010001"},
      {"DoBypassAll", "2E00000004030201FF"},
      {"DoBypass3", "2E0000000403020102"},
      {"InitRemoteConfig", "2F00000004030201"},
      {"InitFOTA", "3000000004030201"},
      {"Clear Storage", "2600000004030201"},
      {"Restart Device", "2900000004030201"},
      {"Get Lock Status", "3600000004030201"},
  };
  for (const auto& [name, hex] : expected)
    EXPECT_EQ(UnitCommandData(name, 0x1234, kNow).toHex().toUpper(), QByteArray(hex)) << name.toStdString();
  EXPECT_EQ(UnitCommandData(QStringLiteral("Lock Config"), 1, kNow), QByteArray("lock"));
  EXPECT_EQ(UnitCommandData(QStringLiteral("Unlock Config"), 1, kNow), QByteArray("unlock"));
  EXPECT_EQ(UnitCommandData(QStringLiteral("Remove Unit"), 1, kNow), QByteArray("remove"));
  // Typed data, and names no menu has.
  for (const char* name : {"Change UnitID", "Change Account", "DoClose5", "DoClose", "Get ping"})
    EXPECT_TRUE(UnitCommandData(QString::fromLatin1(name), 1, kNow).isEmpty()) << name;
}

TEST(UnitCommandDataTest, UnitDigitsAreClampedToTheFieldsRange) {
  EXPECT_EQ(UnitCommandData(QStringLiteral("Get Ping"), 0x10000, kNow).mid(4).toHex(), QByteArray("0f0f0f0f"));
  EXPECT_EQ(UnitCommandData(QStringLiteral("Get Ping"), -5, kNow).mid(4).toHex(), QByteArray("00000000"));
  EXPECT_EQ(UnitCommandData(QStringLiteral("Get Ping"), 0x00AF, kNow).mid(4).toHex(), QByteArray("0f0a0000"));
}

TEST(UnitCommandDataTest, EveryMenuItemHasAKnownCommandName) {
  std::set<QString> names;
  for (const TViewerMenuCommand& c : ViewerMenuCommands()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name.toStdString();
    const bool typed = c.name == QLatin1String("Change UnitID") || c.name == QLatin1String("Change Account");
    EXPECT_EQ(UnitCommandData(c.name, 1, kNow).isEmpty(), typed) << c.caption.toStdString();
  }
  EXPECT_EQ(ViewerMenuCommands().front().caption, QStringLiteral("Get Ping"));
  EXPECT_EQ(ViewerMenuCommands().back().name, QStringLiteral("Remove Unit"));
}

TEST(UnitCommandDataTest, MessageCarriesUnitNameNulAndData) {
  EXPECT_EQ(UnitCommandMessage(0x00012345, QStringLiteral("Lock Config"), "lock"),
            QByteArray::fromHex("45230100") + QByteArray("Lock Config") + QByteArray(1, '\0') + "lock");
}

}  // namespace
}  // namespace portiva
