// What the core does on its timers and at shutdown besides frames: the device information file
// (loaded at start, saved by the housekeeping tick when changed and at shutdown) and the firmware
// watch.
#include "tests/receiver/panel/interpreter_fixture.h"

#include <QSignalSpy>

#include "receiver/panel/receiver_status.h"

namespace portiva::test {
namespace {

QString DeviceInfoFile(const QString& dataDir) {
  return QString::fromLatin1(ReadFileToString(dataDir + QStringLiteral("Resources/dvdata.dat")));
}

TEST_F(InterpreterTest, DeviceInformationIsLoadedAtStartSavedWhenChangedAndAtShutdown) {
  WriteStringToFile(dataDir_ + QStringLiteral("Resources/dvdata.dat"),
                    "0005:[dType=7][dName=Home][CCID1=][CCID2=][ASIM=1][InPort=10.1.2.3][CT1=15][CT2=0][CT3=240]\r\n");
  timings_.housekeepingMs = 30;
  Start();
  EXPECT_EQ(Unit(5).deviceType, 7);
  EXPECT_EQ(Unit(5).address, QStringLiteral("10.1.2.3"));
  EXPECT_EQ(core().settings().UnitCommTrouble[5][2], 240);

  ExchangeUdp(GsmInfo(5, 1, "8937204016201234567 ", "89372040162012345678"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return DeviceInfoFile(dataDir_).contains("[CCID1=8937204016201234567]"); }, 3000));
  const QString saved = DeviceInfoFile(dataDir_);
  EXPECT_TRUE(saved.startsWith(QStringLiteral("0005:[dType=7][dName=Home][CCID1=8937204016201234567]"
                                              "[CCID2=89372040162012345678][ASIM=1][InPort=127.0.0.1]")))
      << saved.toStdString();
  EXPECT_FALSE(core().status().DeviceInfoChanged());

  Unit(5).deviceName = QStringLiteral("Office");  // not flagged: the tick leaves the file alone
  QTest::qWait(100);
  EXPECT_EQ(DeviceInfoFile(dataDir_), saved);
  core().Shutdown();
  EXPECT_TRUE(DeviceInfoFile(dataDir_).contains(QStringLiteral("[dName=Office]")));
}

TEST_F(InterpreterTest, FirmwareWatchListsUnitsOfTheWatchedVersionsWithSoundSeven) {
  timings_.firmwareWatchMs = 30;
  Start();
  const auto identity = [](int unit, const char* firmware) {
    return AddFrameCrc(Plain(0x22, unit, kImeiBytes + QByteArray::fromHex(firmware)));
  };
  ExchangeUdp(identity(0x0003, "01050C"));
  ExchangeUdp(identity(0x0001, "01050D"));
  ExchangeUdp(identity(0x0002, "01050C"));
  QSignalSpy notice(&core(), &TReceiverCore::firmwareNotice);
  ASSERT_TRUE(notice.wait(3000));
  EXPECT_EQ(notice.takeFirst().at(0).toStringList(),
            (QStringList{"1. [Unit 0002][Account ] - [fw: 1.5.12]", "2. [Unit 0003][Account ] - [fw: 1.5.12]"}));
  EXPECT_TRUE(sounds_.always.contains(7));
  EXPECT_FALSE(sounds_.played.contains(7));

  // Both units updated: the next pass says so (the window closes its notice), without a sound.
  ExchangeUdp(identity(0x0003, "01050D"));
  ExchangeUdp(identity(0x0002, "01050D"));
  sounds_.always.clear();
  notice.clear();
  ASSERT_TRUE(notice.wait(3000));
  EXPECT_EQ(notice.takeFirst().at(0).toStringList(), QStringList());
  EXPECT_FALSE(sounds_.always.contains(7));
}

}  // namespace
}  // namespace portiva::test
