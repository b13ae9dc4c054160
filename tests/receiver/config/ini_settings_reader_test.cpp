/*
 * Tests the reader and writer of appSettings.ini against a file in the per-test folder. Each test
 * writes raw text with WriteText, loads it into the shared settings instance through Read, and
 * saves that instance with Write. It then checks either the fields or the written lines. Read
 * hooks OnError, so every report lands in errors_ as a (place or text, exception present) pair,
 * and most tests end by expecting that list to be empty. Keys that a test leaves out take their
 * defaults, because the fixture resets the shared instance before every test.
 */
#include "receiver/config/ini_settings_reader.h"

#include "common/file_utils.h"
#include "tests/receiver/config/settings_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

#include <functional>

namespace portiva {
namespace {

// The file's lines without the blank ones between sections.
QStringList Lines(const QByteArray& text) {
  // Qt::SkipEmptyParts drops blank lines and the empty piece after the final newline, so
  // "[A]\nx=1\n\n[B]\n" becomes exactly three lines and comparisons ignore spacing between
  // sections.
  return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class IniSettingsReaderTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Nothing creates this file, so a test that writes no text reads a missing file.
    file_ = Path("appSettings.ini");
  }
  // ASSERT_TRUE in a void helper only leaves this helper, so a failed write is recorded but the
  // calling test carries on.
  void WriteText(const QByteArray& text) { ASSERT_TRUE(WriteStringToFile(file_, text)); }
  // A fresh reader is made for each call. The reference it returns is the shared GetSettings()
  // instance, as the edits made through it later reach Write, so it stays valid after the local
  // reader is destroyed.
  TSettings& Read() {
    TIniSettingsReader reader(file_);
    // The reader argument is ignored; e is non-null when a failure carried an exception and null
    // for a plain warning such as a repeated key.
    reader.OnError = [this](TBaseSettingsReader&, const QString& place, const std::exception* e) {
      errors_.emplace_back(place, e != nullptr);
    };
    return reader.ReadSettings();
  }
  // Always saves GetSettings(), whatever Read returned, and into the given file, which can differ
  // from file_.
  void Write(const QString& file) { TIniSettingsReader(file).WriteSettings(GetSettings()); }

  QString file_;
};

// A missing file is not an error: reading keeps the defaults, and saving creates the file with
// every section and key in the writer's fixed order, empty values included.
TEST_F(IniSettingsReaderTest, MissingFileGivesEveryDefaultWrittenInTableOrder) {
  Read();
  Write(file_);
  EXPECT_TRUE(errors_.empty());
  const QStringList expected = {
      "[General]", "AutoStartUp=0", "SystemTray=0", "PlaySounds=1", "FullLog=1",
      "[ViewerSettings]", "UseViewerAuth=0", "UseWebApiAuth=0", "ViewerListenPort=40444", "WebViewerPort=40555",
      "[MsSettings]", "ReceiverNumber=7", "LineNumber=7", "PingInvToMonitSoft=60", "MsgInvToMonitSoft=100",
      "MsComPort=", "MsIpAddress=127.0.0.1", "MsPort=3369", "MsConnectionType=None", "MsProtocol=AdemcoCid",
      "MsSiaIpToken=ADM_CID",
      "[ReceiverSettings]", "TcpUdpSrvPort=33665", "EncryptionKey=B6E2", "ConfigLockKey=", "CommTrouble1=15",
      "CommTrouble2=60", "CommTrouble3=240", "CommTrStartUpDelay=7", "CommTrEventCode=350",
      "CTFlood_AmountOfTroubles=0", "CTFlood_AmountOfRestTroubles=0", "CTFlood_VantorAccountID=9999",
      "CTFlood_CIDMsg=35000999", "DaylightSavingTime=1",
      "[GsmSettings]", "GsmCommType=None", "GSM_SerialPort=", "GSM_IP=127.0.0.1", "GSM_Port=1212",
      "GSMReceiverNumber=7", "GSMLineNumber=7", "GSMmodem_CIDMsg=35400999", "GSMnetwork_CIDMsg=35800999",
      "UsePhoneWhitelist=0", "GSMmodemFailDetection=0", "GSMnetworkFailDetection=0", "GSMmodemFailDetected=0",
      "GSMnetworkFailDetected=0",
      "[EventJournal]", "EventJournalCapacity=1000000", "EventHistoryDays=90"};
  EXPECT_EQ(Lines(ReadFileToString(file_)), expected);
}

// Every key with a value unlike its default, in the order the writer puts them.
const char kEveryKey[] =
    "[General]\nAutoStartUp=1\nSystemTray=1\nPlaySounds=0\nFullLog=0\n"
    "[ViewerSettings]\nUseViewerAuth=1\nUseWebApiAuth=1\nViewerListenPort=40001\nWebViewerPort=40002\n"
    "[MsSettings]\nReceiverNumber=12\nLineNumber=3\nPingInvToMonitSoft=45\nMsgInvToMonitSoft=-250\n"
    "MsComPort=COM4\nMsIpAddress=10.0.0.9\nMsPort=5001\nMsConnectionType=IP\nMsProtocol=SiaIp2013\n"
    "MsSiaIpToken=SIA_DCS\n"
    "[ReceiverSettings]\nTcpUdpSrvPort=33001\nEncryptionKey=0A1F\nConfigLockKey=pass=phrase \xC3\xBC\n"
    "CommTrouble1=16\nCommTrouble2=61\nCommTrouble3=99999\nCommTrStartUpDelay=9\nCommTrEventCode=007\n"
    "CTFlood_AmountOfTroubles=50\nCTFlood_AmountOfRestTroubles=20\nCTFlood_VantorAccountID=ABCD1234\n"
    "CTFlood_CIDMsg=35100001\nDaylightSavingTime=0\n"
    "[GsmSettings]\nGsmCommType=COM\nGSM_SerialPort=ttyS1\nGSM_IP=192.168.1.200\nGSM_Port=20000\n"
    "GSMReceiverNumber=0\nGSMLineNumber=9\nGSMmodem_CIDMsg=35400111\nGSMnetwork_CIDMsg=35800222\n"
    "UsePhoneWhitelist=1\nGSMmodemFailDetection=1\nGSMnetworkFailDetection=1\nGSMmodemFailDetected=1\n"
    "GSMnetworkFailDetected=1\n"
    "[EventJournal]\nEventJournalCapacity=5000\nEventHistoryDays=7\n";

TEST_F(IniSettingsReaderTest, EveryKeyRoundTripsIntoItsOwnField) {
  WriteText(kEveryKey);
  // Set before reading to show that reading the file leaves the per-unit table as it was.
  GetSettings().UnitCommTrouble[0x00AB] = {1, 2, 3};

  const TSettings& s = Read();

  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(s.AutoStartUp);
  EXPECT_TRUE(s.SystemTray);
  EXPECT_FALSE(s.PlaySounds);
  EXPECT_FALSE(s.FullLog);
  EXPECT_TRUE(s.UseViewerAuth);
  EXPECT_TRUE(s.UseWebApiAuth);
  EXPECT_EQ(s.ViewerListenPort, 40001);
  EXPECT_EQ(s.WebViewerPort, 40002);
  EXPECT_EQ(s.ReceiverNumber, 12);
  EXPECT_EQ(s.LineNumber, 3);
  EXPECT_EQ(s.PingInvToMonitSoft, 45);
  EXPECT_EQ(s.MsgInvToMonitSoft, -250);
  EXPECT_EQ(s.MsComPort, "COM4");
  EXPECT_EQ(s.MsIpAddress, "10.0.0.9");
  EXPECT_EQ(s.MsPort, 5001);
  EXPECT_EQ(s.MsConnectionType, TMsCommunicationTypeEnum::IP);
  EXPECT_EQ(s.MsProtocol, TMsProtcolEnum::SiaIp2013);
  EXPECT_EQ(s.MsSiaIpToken, TMsSiaIpTokenEnum::SIA_DCS);
  EXPECT_EQ(s.TcpUdpSrvPort, 33001);
  EXPECT_EQ(s.EncryptionKey, "0A1F");
  // The value contains a second '=' and a UTF-8 ü; it runs from the first '=' to the end of the
  // line and is decoded as UTF-8.
  EXPECT_EQ(s.ConfigLockKey, QString::fromUtf8("pass=phrase \xC3\xBC"));
  EXPECT_EQ(s.CommTrouble1, 16);
  EXPECT_EQ(s.CommTrouble2, 61);
  // This reader applies no range limit here, so 99999 is kept as written.
  EXPECT_EQ(s.CommTrouble3, 99999);
  EXPECT_EQ(s.CommTrStartUpDelay, 9);
  // The event code stays text, so its leading zeros survive.
  EXPECT_EQ(s.CommTrEventCode, "007");
  EXPECT_EQ(s.CTFlood_AmountOfTroubles, 50);
  EXPECT_EQ(s.CTFlood_AmountOfRestTroubles, 20);
  EXPECT_EQ(s.CTFlood_VantorAccountID, "ABCD1234");
  EXPECT_EQ(s.CTFlood_CIDMsg, "35100001");
  EXPECT_FALSE(s.DaylightSavingTime);
  EXPECT_EQ(s.GsmCommType, TMsCommunicationTypeEnum::COM);
  EXPECT_EQ(s.GSM_SerialPort, "ttyS1");
  EXPECT_EQ(s.GSM_IP, "192.168.1.200");
  EXPECT_EQ(s.GSM_Port, 20000);
  EXPECT_EQ(s.GSMReceiverNumber, 0);
  EXPECT_EQ(s.GSMLineNumber, 9);
  EXPECT_EQ(s.GSMmodem_CIDMsg, "35400111");
  EXPECT_EQ(s.GSMnetwork_CIDMsg, "35800222");
  EXPECT_TRUE(s.UsePhoneWhitelist);
  EXPECT_TRUE(s.GSMmodemFailDetection);
  EXPECT_TRUE(s.GSMnetworkFailDetection);
  EXPECT_TRUE(s.GSMmodemFailDetected);
  EXPECT_TRUE(s.GSMnetworkFailDetected);
  EXPECT_EQ(s.EventJournalCapacity, 5000);
  EXPECT_EQ(s.EventHistoryDays, 7);
  // Thresholds live in the device information, not in this file.
  EXPECT_EQ(s.UnitCommTrouble[0x00AB], (TUnitCommTroubleTable::Levels{1, 2, 3}));

  // Written back from the fields into a new file, every key comes out as it went in.
  const QString copy = Path("copy/appSettings.ini");
  // The copy's folder does not exist yet, so this only passes if the writer creates it.
  Write(copy);
  // Equality with kEveryKey's lines shows that the order matches and that nothing more is written;
  // the per-unit table set above never reaches the file.
  EXPECT_EQ(Lines(ReadFileToString(copy)), Lines(kEveryKey));
}

TEST_F(IniSettingsReaderTest, ValueForms) {
  struct Case {
    const char* name;
    const char* ini;
    std::function<void(const TSettings&)> check;
  };
  const Case cases[] = {
      {"hexadecimal after 0x or 0X", "[MsSettings]\nMsPort=0x1F\nReceiverNumber=0X10\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.MsPort, 31);
         EXPECT_EQ(s.ReceiverNumber, 16);
       }},
      {"not a number gives the default", "[MsSettings]\nMsPort=12ab\nLineNumber=\n[General]\nPlaySounds=yes\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.MsPort, 3369);
         EXPECT_EQ(s.LineNumber, 7);
         EXPECT_TRUE(s.PlaySounds);
       }},
      {"any non-zero number is true", "[General]\nAutoStartUp=2\nFullLog=0\n[GsmSettings]\nUsePhoneWhitelist=-1\n",
       [](const TSettings& s) {
         EXPECT_TRUE(s.AutoStartUp);
         EXPECT_FALSE(s.FullLog);
         EXPECT_TRUE(s.UsePhoneWhitelist);
       }},
      {"sections, keys and choice names ignore case",
       "[mssettings]\nmsconnectiontype=ip\nMSPROTOCOL=siaip2013\n[GSMSETTINGS]\ngsm_ip=1.2.3.4\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.MsConnectionType, TMsCommunicationTypeEnum::IP);
         EXPECT_EQ(s.MsProtocol, TMsProtcolEnum::SiaIp2013);
         EXPECT_EQ(s.GSM_IP, "1.2.3.4");
       }},
      {"an unknown choice name leaves no valid choice",
       "[MsSettings]\nMsConnectionType=Serial\nMsSiaIpToken=SIA-DCS\n[GsmSettings]\nGsmCommType=\n",
       [](const TSettings& s) {
         EXPECT_FALSE(IsValidChoice(s.MsConnectionType));
         EXPECT_FALSE(IsValidChoice(s.MsSiaIpToken));
         EXPECT_FALSE(IsValidChoice(s.GsmCommType));
         EXPECT_EQ(s.MsProtocol, TMsProtcolEnum::AdemcoCid);  // missing: the default
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, because each check relies on the defaults of the keys that its text
    // leaves out.
    ResetSettings();
    WriteText(c.ini);
    c.check(Read());
  }
  // Checked once after the loop, since errors_ collects reports from every case.
  EXPECT_TRUE(errors_.empty());
}

TEST_F(IniSettingsReaderTest, AKeySetTwiceTakesItsFirstValueAndIsNamedInAWarning) {
  // MsPort appears three times: again as msport in the same section, and as MSPORT in a second,
  // lower-case copy of the section. Only 5001, the first value, counts.
  WriteText("[MsSettings]\nMsPort=5001\nReceiverNumber=3\nmsport=5002\n"
            "[GsmSettings]\nGSM_IP=1.1.1.1\n[mssettings]\nMSPORT=5003\nLineNumber=4\n");
  const TSettings& s = Read();
  EXPECT_EQ(s.MsPort, 5001);
  EXPECT_EQ(s.ReceiverNumber, 3);
  EXPECT_EQ(s.LineNumber, 4);  // a repeated section adds its other keys
  // Two repeats give one warning, so the report is per key and not per repeated line.
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].first, QStringLiteral("appSettings.ini: [MsSettings] MsPort is set more than once, the first "
                                             "value is used"));
  // The warning carries no exception.
  EXPECT_FALSE(errors_[0].second);

  // Saving leaves the key once, with the value in force.
  Write(file_);
  const QByteArray text = ReadFileToString(file_);
  // Counted ignoring case: the repeated lines are gone from the saved text.
  EXPECT_EQ(QString::fromUtf8(text).count(QStringLiteral("msport="), Qt::CaseInsensitive), 1) << text.toStdString();
  errors_.clear();
  // A re-read of the saved file finds no repeat, so no new warning.
  EXPECT_EQ(Read().MsPort, 5001);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(IniSettingsReaderTest, NoValidChoiceIsSavedAsTheFirstChoice) {
  // "Serial" matches no choice name, so the field holds no valid choice until it is written.
  WriteText("[MsSettings]\nMsConnectionType=Serial\n");
  Read();
  Write(file_);
  EXPECT_TRUE(Lines(ReadFileToString(file_)).contains("MsConnectionType=None"));
}

TEST_F(IniSettingsReaderTest, KeepsUnknownKeysCommentsAndPlaces) {
  WriteText("; operator notes\n[MsSettings]\nmsport=1\nCustom=keep me\nReceiverNumber=3\n\n[Extra]\nFoo=bar\n");
  // The change goes into the shared instance that Write saves.
  Read().ReceiverNumber = 4;
  Write(file_);

  const QStringList lines = Lines(ReadFileToString(file_));
  // Known keys are updated where they stand and keep their spelling; missing ones follow in order.
  EXPECT_EQ(lines.mid(0, 6), (QStringList{"; operator notes", "[MsSettings]", "msport=1", "Custom=keep me",
                                          "ReceiverNumber=4", "LineNumber=7"}));
  // Only the original lower-case msport line remains; the writer did not add a second MsPort.
  EXPECT_EQ(lines.filter(QRegularExpression("^msport=", QRegularExpression::CaseInsensitiveOption)).size(), 1);
  const qsizetype extra = lines.indexOf("[Extra]");
  ASSERT_GT(extra, 0);
  // The unknown section keeps its key, and the sections missing from the file, [General] first,
  // are appended after the file's own content.
  EXPECT_EQ(lines.mid(extra, 3), (QStringList{"[Extra]", "Foo=bar", "[General]"}));
}

TEST_F(IniSettingsReaderTest, FileHoldingThePassPhraseIsOwnerOnly) {
  WriteText("[ReceiverSettings]\nConfigLockKey=old\n");
  // Widened first, so the test shows that saving narrows existing permissions rather than only
  // creating new files as 0600.
  ASSERT_EQ(::chmod(QFile::encodeName(file_).constData(), 0644), 0);
  Read().ConfigLockKey = QStringLiteral("secret");
  Write(file_);
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(file_).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(Lines(ReadFileToString(file_)).contains("ConfigLockKey=secret"));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"appSettings.ini"});  // no temporary left
}

TEST_F(IniSettingsReaderTest, UnreadableFileIsReportedAndNotReplaced) {
  // A directory at the file's path makes both reading and writing fail.
  ASSERT_TRUE(QDir().mkpath(file_));  // a folder where the file should be
  GetSettings().ReceiverNumber = 5;
  // A failed read leaves the instance as it was; it does not reset the fields to defaults.
  EXPECT_EQ(Read().ReceiverNumber, 5);
  // A single report placed at "ReadSettings", with an exception attached.
  EXPECT_EQ(errors_, (std::vector<std::pair<QString, bool>>{{"ReadSettings", true}}));
  // Saving does not report through OnError here; it throws, and the folder stays in place.
  EXPECT_THROW(Write(file_), std::runtime_error);
}

}  // namespace
}  // namespace portiva
