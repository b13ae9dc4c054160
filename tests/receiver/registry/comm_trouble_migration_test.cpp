/*
 * Tests the start-up migration of Resources/ctdata.dat into the per-unit comm trouble thresholds
 * held in settings_.UnitCommTrouble. It covers both text formats the file can hold, what happens
 * to the file afterwards, and a failure that surfaces through the database start-up load. Each run
 * first puts every unit back to the fixture's defaults and then applies what the file gives. A
 * migrated file is then left behind holding the word "obsolete", either as ctdata.dat.obsolete or
 * in place, so that a later start reads nothing from it.
 */
#include "registry_fixture.h"

#include "receiver/registry/comm_trouble_migration.h"

#include <QDir>

namespace portiva::test {
namespace {

using Levels = std::array<qint32, 3>;
// The fixture's CommTrouble1..3 values, which every unit gets before the file is read.
const Levels kDefaults{15, 60, 240};

class CommTroubleMigrationTest : public RegistryTest {
 protected:
  // WriteFile cannot create folders, so Resources must exist before any test writes ctdata.dat
  // there.
  void SetUp() override { ASSERT_TRUE(QDir(dataDir_).mkpath(QStringLiteral("Resources"))); }
  void WriteCtData(const QByteArray& text) { WriteFile(QStringLiteral("Resources/ctdata.dat"), text); }
  bool Exists(const char* name) const { return QFile::exists(dataDir_ + QLatin1String(name)); }
};

TEST_F(CommTroubleMigrationTest, FirstFormatGivesThreeLinesPerUnitAndIsRetired) {
  settings_.UnitCommTrouble[9] = {1, 2, 3};  // every unit starts from the defaults
  WriteCtData("20\r\n60\r\n240\r\n25\r\n65\r\n245\r\nx\r\n");
  MigrateCommTroubleFile(dataDir_, settings_, log_);
  EXPECT_EQ(Thresholds(0), (Levels{20, 60, 240}));
  EXPECT_EQ(Thresholds(1), (Levels{25, 65, 245}));
  EXPECT_EQ(Thresholds(2), kDefaults);  // "x" keeps the default
  EXPECT_EQ(Thresholds(9), kDefaults);
  EXPECT_FALSE(Exists("Resources/ctdata.dat"));
  EXPECT_EQ(ReadFile(QStringLiteral("Resources/ctdata.dat.obsolete")).trimmed(), QByteArray("obsolete"));
}

TEST_F(CommTroubleMigrationTest, SecondFormatAddressesUnitAndLevel) {
  // Second format: the "Comm Troubles" line switches to unit:level:value lines. A line with other
  // than three fields, a level outside 1..3 or a value that is not a number is skipped.
  WriteCtData("1\nComm Troubles\n5:2:99\n70000:1:7\n3:4:1\n6:3:x\n6:1\n4:1:8:9\n4:3:11\n");
  MigrateCommTroubleFile(dataDir_, settings_, log_);
  EXPECT_EQ(Thresholds(0), (Levels{7, 60, 240}));  // "1" before the switch, then unit 70000 -> 0
  EXPECT_EQ(Thresholds(5), (Levels{15, 99, 240}));
  EXPECT_EQ(Thresholds(3), kDefaults);              // level 4 ignored
  EXPECT_EQ(Thresholds(6), kDefaults);              // value not a number; two fields skipped
  EXPECT_EQ(Thresholds(4), (Levels{15, 60, 11}));   // four fields skipped
  EXPECT_TRUE(Exists("Resources/ctdata.dat.obsolete"));
}

// A file already named ctdata.dat.obsolete blocks the retirement name, so the file stays where it
// is but its content becomes "obsolete".
TEST_F(CommTroubleMigrationTest, RetiredFileIsIgnoredAndAnOccupiedNameLeavesItInPlace) {
  WriteFile(QStringLiteral("Resources/ctdata.dat.obsolete"), "obsolete\r\n");
  WriteCtData("30\r\n");
  MigrateCommTroubleFile(dataDir_, settings_, log_);
  EXPECT_EQ(Thresholds(0), (Levels{30, 60, 240}));
  EXPECT_EQ(ReadFile(QStringLiteral("Resources/ctdata.dat")).trimmed(), QByteArray("obsolete"));

  // The retired content gives no values, so every unit ends on the defaults again and no error is
  // logged.
  MigrateCommTroubleFile(dataDir_, settings_, log_);  // the next start
  EXPECT_EQ(Thresholds(0), kDefaults);
  EXPECT_TRUE(Exists("Resources/ctdata.dat"));
  EXPECT_TRUE(errors.isEmpty());
}

// Runs through TUnitDatabase::ReadDB_and_FillU_onStartUp, which makes the unreadable unit fail the
// whole load. The file is not retired.
TEST_F(CommTroubleMigrationTest, UnitThatIsNotANumberStopsTheStartUpLoad) {
  WriteCtData("Comm Troubles\nabc:1:20\n");
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  EXPECT_FALSE(db->ReadDB_and_FillU_onStartUp());
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(errors.last().startsWith(QStringLiteral("ERR in ReadDB_and_FillU_onStartUp, Error Msg: ")));
  EXPECT_TRUE(Exists("Resources/ctdata.dat"));
}

}  // namespace
}  // namespace portiva::test
