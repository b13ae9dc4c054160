// The device information file: line parsing, the lines a save writes, and a round trip through
// a real file.
#include "registry_fixture.h"

#include "receiver/registry/device_info.h"

namespace portiva::test {
namespace {

// ParseDeviceInfo reads a four-hex-digit unit and a colon, then bracketed key=value fields. The
// name is trimmed (" Home " gives "Home") and an empty value gives an empty string.
TEST(DeviceInfoParse, Lines) {
  const TDeviceInfoStruct full = ParseDeviceInfo(QStringLiteral(
      "01A0:[dType=7][dName= Home ][CCID1=8937204016201234567][CCID2=][ASIM=1][InPort=10.1.2.3][CT1=15][CT2=60][CT3=240]"));
  EXPECT_EQ(full.unit, 0x01A0);
  EXPECT_EQ(full.deviceType, 7);
  EXPECT_EQ(full.deviceName, QStringLiteral("Home"));
  EXPECT_EQ(full.iccid1, QStringLiteral("8937204016201234567"));
  EXPECT_EQ(full.iccid2, QString());
  EXPECT_EQ(full.activeSim, 1);
  EXPECT_EQ(full.route, QStringLiteral("10.1.2.3"));
  EXPECT_EQ(full.ct1, 15);
  EXPECT_EQ(full.ct2, 60);
  EXPECT_EQ(full.ct3, 240);

  // Any malformed unit prefix gives unit -1.
  EXPECT_EQ(ParseDeviceInfo(QStringLiteral("01A0[dType=7]")).unit, -1);   // no colon at the fifth place
  for (const char* unit : {"01G0", "-005", "+1A0", " 1A0", "0x1A"}) {  // not four hexadecimal digits
    EXPECT_EQ(ParseDeviceInfo(QString::fromLatin1(unit) + QStringLiteral(":[dType=7]")).unit, -1) << unit;
  }
  // Lowercase hex is accepted ("ffff" gives 0xFFFF). A field that cannot be read, or is absent,
  // keeps 0 or an empty string.
  const TDeviceInfoStruct sparse = ParseDeviceInfo(QStringLiteral("ffff:[dType=x][CT2=60"));
  EXPECT_EQ(sparse.unit, 0xFFFF);
  EXPECT_EQ(sparse.deviceType, 0);  // not a number
  EXPECT_EQ(sparse.ct2, 0);         // no closing bracket
  EXPECT_EQ(sparse.deviceName, QString());
}

class DeviceInfoFileTest : public RegistryTest {
 protected:
  QString FileText() { return QString::fromLatin1(ReadFile(QStringLiteral("Resources/dvdata.dat"))); }
  // Built from the fixture's members, which are constructed before this member, so the references
  // it takes are already valid.
  TDeviceInfoFile file_{dataDir_, units_, settings_, log_, hooks_};
};

// Only units in use that have something to save are written. Lines go in ascending unit order,
// each ends in CRLF, and thresholds never set are written as 0.
TEST_F(DeviceInfoFileTest, SaveWritesUnitsInUseWithInformationInUnitOrder) {
  TUnitStruct& home = units_[0x01A0];
  home.inUse = 1;
  home.deviceType = 7;
  home.deviceName = QStringLiteral("Home");
  home.activeSim = 1;
  home.address = QStringLiteral("10.1.2.3");
  settings_.UnitCommTrouble[0x01A0] = {15, 60, 240};
  units_[0x0005].inUse = 1;  // only an address: still a line
  units_[0x0005].address = QStringLiteral("10.0.0.5");
  units_[0x0007].inUse = 1;  // nothing to save
  units_[0x0009].deviceType = 7;  // not in use

  ASSERT_TRUE(file_.Save_DeviceInfo());
  EXPECT_EQ(FileText(), QStringLiteral(
      "0005:[dType=0][dName=][CCID1=][CCID2=][ASIM=0][InPort=10.0.0.5][CT1=0][CT2=0][CT3=0]\r\n"
      "01A0:[dType=7][dName=Home][CCID1=][CCID2=][ASIM=1][InPort=10.1.2.3][CT1=15][CT2=60][CT3=240]\r\n"));
}

// Every field is saved and read back through a second TDeviceInfoFile over a fresh table.
TEST_F(DeviceInfoFileTest, RoundTripKeepsEveryFieldAndZeroThresholdsLeaveDefaults) {
  TUnitStruct& u = units_[0x0042];
  u.inUse = 1;
  u.deviceType = 12;
  u.deviceName = QStringLiteral("Shop-2 back_door");
  u.iccid1 = QStringLiteral("89372040162012345678");
  u.iccid2 = QStringLiteral("8937204016201234567");
  u.activeSim = 2;
  u.address = QStringLiteral("192.168.100.200");
  // Level 2 is saved as 0.
  settings_.UnitCommTrouble[0x42] = {20, 0, 300};
  ASSERT_TRUE(file_.Save_DeviceInfo());

  TUnitTable loaded;
  // Putting the defaults back before the load shows that the saved 0 leaves the default 60 in
  // place while 20 and 300 are taken.
  settings_.UnitCommTrouble[0x42] = {15, 60, 240};  // the defaults a fresh start gives
  TDeviceInfoFile reader(dataDir_, loaded, settings_, log_, hooks_);
  reader.Load_DeviceInfo();
  const TUnitStruct& back = loaded[0x0042];
  EXPECT_EQ(back.deviceType, 12);
  EXPECT_EQ(back.deviceName, u.deviceName);
  EXPECT_EQ(back.iccid1, u.iccid1);
  EXPECT_EQ(back.iccid2, u.iccid2);
  EXPECT_EQ(back.activeSim, 2);
  EXPECT_EQ(back.address, u.address);
  EXPECT_EQ(settings_.UnitCommTrouble[0x42], (TUnitCommTroubleTable::Levels{20, 60, 300}));
  // Loading a unit rebuilds its search text, with the unit named in decimal (0x42 is 66).
  EXPECT_TRUE(hooks_.calls.contains(QStringLiteral("search:66")));
}

// With no dvdata.dat the load sets nothing and logs no error.
TEST_F(DeviceInfoFileTest, MissingFileLoadsNothingAndAFailedSaveIsReported) {
  file_.Load_DeviceInfo();
  EXPECT_TRUE(errors.isEmpty());
  // A folder where the file should be: the write fails, the report names the place.
  ASSERT_TRUE(QDir().mkpath(file_.FileName()));
  units_[1].inUse = 1;
  units_[1].address = QStringLiteral("10.0.0.1");
  EXPECT_FALSE(file_.Save_DeviceInfo());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("ERR in Save_DeviceInfo, Error Msg: "))) << errors[0].toStdString();
}

}  // namespace
}  // namespace portiva::test
