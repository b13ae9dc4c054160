/*
 * Tests ReadOldIniSettings, which takes the text of an old-format key=value file and fills a
 * settings instance, and TOldIniSettingsReader, which reads such a file from disk. Each table case
 * resets the shared instance, parses its text and checks fields. The cases show which values are
 * taken, which fall back and how the old link keys choose a connection type. Several fallbacks
 * differ from the new file's defaults: PingInvToMonitSoft falls back to 30 and
 * CTFlood_VantorAccountID to "9998".
 */
#include "receiver/config/old_ini_settings_reader.h"

#include "common/file_utils.h"
#include "tests/receiver/config/settings_fixture.h"

#include <QDir>

#include <functional>

namespace portiva {
namespace {

using Type = TMsCommunicationTypeEnum;

// Adds nothing to the base, which resets the shared settings and gives a temporary folder.
class OldIniSettingsReaderTest : public SettingsTest {};

TEST_F(OldIniSettingsReaderTest, ValuesOutsideTheirRangesTakeTheirFallbacks) {
  struct Case {
    const char* oldFile;
    std::function<void(const TSettings&)> check;
  };
  const Case cases[] = {
      {"", [](const TSettings& s) {  // an empty file: every fallback
         EXPECT_EQ(s.TcpUdpSrvPort, 33665);
         EXPECT_EQ(s.PingInvToMonitSoft, 30);
         EXPECT_EQ(s.MsgInvToMonitSoft, 100);
         EXPECT_EQ(s.ViewerListenPort, 40444);
         EXPECT_EQ(s.WebViewerPort, 40555);
         EXPECT_EQ(s.CommTrEventCode, "350");
         EXPECT_EQ(s.EncryptionKey, "B6E2");
         EXPECT_EQ(s.CTFlood_VantorAccountID, "9998");
         EXPECT_EQ(s.CTFlood_CIDMsg, "35000999");
         EXPECT_EQ(s.GSMmodem_CIDMsg, "35400999");
         EXPECT_EQ(s.GSMnetwork_CIDMsg, "35800999");
         EXPECT_EQ(s.MsConnectionType, Type::None);
         EXPECT_EQ(s.GsmCommType, Type::None);
         EXPECT_TRUE(s.PlaySounds);  // a missing key counts as on
         EXPECT_TRUE(s.DaylightSavingTime);
         EXPECT_TRUE(s.FullLog);
         EXPECT_FALSE(s.AutoStartUp);
       }},
      {"PingInvToMonitSoft=3", [](const TSettings& s) { EXPECT_EQ(s.PingInvToMonitSoft, 30); }},
      {"PingInvToMonitSoft=0", [](const TSettings& s) { EXPECT_EQ(s.PingInvToMonitSoft, 0); }},
      {"CommTrEventCode=7", [](const TSettings& s) { EXPECT_EQ(s.CommTrEventCode, "007"); }},
      {"CommTrEventCode=1000", [](const TSettings& s) { EXPECT_EQ(s.CommTrEventCode, "350"); }},
      {"EncryptionKey=abc", [](const TSettings& s) { EXPECT_EQ(s.EncryptionKey, "0ABC"); }},
      {"EncryptionKey=12345", [](const TSettings& s) { EXPECT_EQ(s.EncryptionKey, "B6E2"); }},
      {"EncryptionKey=xyz", [](const TSettings& s) { EXPECT_EQ(s.EncryptionKey, "B6E2"); }},
      {"CTFlood_AmountOfTroubles=1", [](const TSettings& s) { EXPECT_EQ(s.CTFlood_AmountOfTroubles, 0); }},
      {"CTFlood_AmountOfTroubles=5\nCTFlood_AmountOfRestTroubles=5",
       [](const TSettings& s) {
         EXPECT_EQ(s.CTFlood_AmountOfTroubles, 5);
         EXPECT_EQ(s.CTFlood_AmountOfRestTroubles, 0);  // must stay below the trouble threshold
       }},
      {"CTFlood_AmountOfTroubles=10\nCTFlood_AmountOfRestTroubles=4",
       [](const TSettings& s) { EXPECT_EQ(s.CTFlood_AmountOfRestTroubles, 4); }},
      {"ReceiverNumber=abc\nLineNumber= 3 \nTcpUdpSrvPort=65535\nGSMReceiverNR=0",
       [](const TSettings& s) {
         EXPECT_EQ(s.ReceiverNumber, 7);  // not a number
         EXPECT_EQ(s.LineNumber, 3);      // numbers are trimmed
         EXPECT_EQ(s.TcpUdpSrvPort, 33665);
         EXPECT_EQ(s.GSMReceiverNumber, 0);
       }},
      {"CTFlood_VantorAccountID= abcd1234\nCTFlood_CIDMsg=3500099\nGSMmodem_CIDMsg=3540099x",
       [](const TSettings& s) {
         EXPECT_EQ(s.CTFlood_VantorAccountID, "ABCD1234");
         EXPECT_EQ(s.CTFlood_CIDMsg, "35000999");
         EXPECT_EQ(s.GSMmodem_CIDMsg, "35400999");
       }},
      {"SerialPort=COM3\nMsConnectionType=IP\nMsIpAddressPort=10.0.0.1:99",
       [](const TSettings& s) {  // a serial port alone decides the link
         EXPECT_EQ(s.MsConnectionType, Type::COM);
         EXPECT_EQ(s.MsComPort, "COM3");
         EXPECT_EQ(s.MsIpAddress, "");
       }},
      {"SerialPort=COM\nMsConnectionType=COM", [](const TSettings& s) { EXPECT_EQ(s.MsConnectionType, Type::None); }},
      {"SerialPort=10.0.0.5:3000",
       [](const TSettings& s) {
         EXPECT_EQ(s.MsConnectionType, Type::IP);
         EXPECT_EQ(s.MsIpAddress, "10.0.0.5");
         EXPECT_EQ(s.MsPort, 3000);
       }},
      {"MsConnectionType=IP\nMsProtocol=SIA-IP (2013)\nMsComPort=COM9\nMsIpAddressPort=10.1.1.1:5000\n"
       "MsSiaIpToken=SIA-DCS",
       [](const TSettings& s) {
         EXPECT_EQ(s.MsConnectionType, Type::IP);
         EXPECT_EQ(s.MsProtocol, TMsProtcolEnum::SiaIp2013);
         EXPECT_EQ(s.MsComPort, "COM9");
         EXPECT_EQ(s.MsIpAddress, "10.1.1.1");
         EXPECT_EQ(s.MsPort, 5000);
         EXPECT_EQ(s.MsSiaIpToken, TMsSiaIpTokenEnum::SIA_DCS);
       }},
      {"MsConnectionType=COM\nMsIpAddressPort=10.1.1.1:0",
       [](const TSettings& s) {
         EXPECT_EQ(s.MsConnectionType, Type::COM);
         EXPECT_EQ(s.MsPort, 0);  // a rejected address leaves address and port alone
       }},
      {"GSMmodemIpPort=192.168.1.200:20000",
       [](const TSettings& s) {
         EXPECT_EQ(s.GsmCommType, Type::IP);
         EXPECT_EQ(s.GSM_IP, "192.168.1.200");
         EXPECT_EQ(s.GSM_Port, 20000);
       }},
      {"GSMmodemIpPort=ttyS0",
       [](const TSettings& s) {
         EXPECT_EQ(s.GsmCommType, Type::COM);
         EXPECT_EQ(s.GSM_SerialPort, "ttyS0");
       }},
      {"GSMmodemIpPort=ttyUSB0", [](const TSettings& s) { EXPECT_EQ(s.GsmCommType, Type::None); }},
      {"PlaySounds=0\nFullLog=no\nAutoStartUp=true\nSystemTray=1\nUseViewerAuth=TRUE\nUseWebApiAuth=1",
       [](const TSettings& s) {
         EXPECT_FALSE(s.PlaySounds);
         EXPECT_TRUE(s.FullLog);       // anything but "0"
         EXPECT_FALSE(s.AutoStartUp);  // only "1"
         EXPECT_TRUE(s.SystemTray);
         EXPECT_TRUE(s.UseViewerAuth);   // "true" ignoring case
         EXPECT_FALSE(s.UseWebApiAuth);
       }},
      {"fGSMmodemFailure=1\nfGSMnetworkFailure=0\nGSMmodemFailDetection=1",
       [](const TSettings& s) {
         EXPECT_TRUE(s.GSMmodemFailDetected);
         EXPECT_FALSE(s.GSMnetworkFailDetected);
         EXPECT_TRUE(s.GSMmodemFailDetection);
       }},
      // Keys ignore case, the first line of a key wins, the value runs from the first "=", CR LF ends lines.
      {"receivernumber=12\r\nReceiverNumber=13\r\nConfigLockKey= a=b c \r\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.ReceiverNumber, 12);
         // The value starts after the first '=' and is trimmed, so " a=b c " gives "a=b c".
         EXPECT_EQ(s.ConfigLockKey, "a=b c");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldFile);
    ResetSettings();
    // The function takes file text rather than a path, so each case reads its literal directly
    // into the shared instance.
    ReadOldIniSettings(QString::fromLatin1(c.oldFile), GetSettings());
    c.check(GetSettings());
  }
}

TEST_F(OldIniSettingsReaderTest, AcceptedDefaultThresholdsMoveTheUnitsStillOnTheOldDefault) {
  TSettings& s = GetSettings();
  // 99 marks a unit whose first threshold had already been moved away from the default.
  s.UnitCommTrouble[0x0042][0] = 99;  // moved away from the default 0 before
  // 20 is accepted, 100000 is out of range and 0 is accepted.
  ReadOldIniSettings(QStringLiteral("CommTrouble1=20\nCommTrouble2=100000\nCommTrouble3=0"), s);

  EXPECT_EQ(s.CommTrouble1, 20);
  // Units 0 and 0xFFFF still held the old default, so both take the new 20, while unit 0x0042
  // keeps its 99.
  EXPECT_EQ(s.UnitCommTrouble[0][0], 20);
  EXPECT_EQ(s.UnitCommTrouble[0xFFFF][0], 20);
  EXPECT_EQ(s.UnitCommTrouble[0x0042][0], 99);
  // Out of range: the fallback default, units untouched.
  EXPECT_EQ(s.CommTrouble2, 60);
  // The rejected value left every unit's second threshold at 0.
  EXPECT_EQ(s.UnitCommTrouble[0x1234][1], 0);
  EXPECT_EQ(s.CommTrouble3, 0);
}

TEST_F(OldIniSettingsReaderTest, ReadsTheFileAndReportsOneItCannotRead) {
  const QString file = Path("Portiva.ini");
  ASSERT_TRUE(WriteStringToFile(file, "ReceiverNumber=21\r\n"));
  TOldIniSettingsReader reader(file);
  reader.OnError = [this](TBaseSettingsReader&, const QString& place, const std::exception* e) {
    errors_.emplace_back(place, e != nullptr);
  };
  EXPECT_EQ(reader.ReadSettings().ReceiverNumber, 21);
  EXPECT_TRUE(errors_.empty());

  ASSERT_TRUE(QFile::remove(file));
  // A directory at the file's path makes the second read fail.
  ASSERT_TRUE(QDir().mkpath(file));
  reader.ReadSettings();
  EXPECT_EQ(errors_, (std::vector<std::pair<QString, bool>>{{"ReadSettings", true}}));
  // The failed read leaves the 21 from the first read in place.
  EXPECT_EQ(GetSettings().ReceiverNumber, 21);
}

}  // namespace
}  // namespace portiva
