#include "receiver/config/migrate_old_settings.h"

#include "common/file_utils.h"
#include "common/lock_id.h"
#include "receiver/config/ini_settings_reader.h"
#include "tests/receiver/config/settings_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

#include <cerrno>

namespace portiva {
namespace {

using Errors = std::vector<std::pair<QString, bool>>;

const QByteArray kOldFile = "ReceiverNumber=12\r\nSerialPort=10.0.0.5:3000\r\nConfigLockKey=secret\r\n";

class MigrateOldSettingsTest : public SettingsTest {
 protected:
  void Migrate() { MigrateOldSettings(dir_.path(), ErrorRecorder()); }
  TSettings& ReadNewFile() { return TIniSettingsReader(Path("appSettings.ini")).ReadSettings(); }
};

TEST_F(MigrateOldSettingsTest, WithoutAnOldFileNothingHappens) {
  Migrate();
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(MigrateOldSettingsTest, WhatIsConvertedReadsBackFromTheNewFile) {
  // A lone CR inside a line and a NUL: the new file's reader ends a line and the text there, so the
  // conversion must too, or the pass phrase written would not be the one read at the next start.
  static const char kText[] = "ConfigLockKey=se\rReceiverNumber=12\r\nLineNumber=3\0\r\nMsPort=99\r\n";
  ASSERT_TRUE(WriteStringToFile(Path("Portiva.ini"), QByteArray(kText, sizeof kText - 1)));
  Migrate();
  EXPECT_TRUE(errors_.empty());
  const TSettings& converted = GetSettings();
  EXPECT_EQ(converted.ConfigLockKey, "se");
  EXPECT_EQ(converted.ReceiverNumber, 12);
  EXPECT_EQ(converted.LineNumber, 3);
  EXPECT_NE(converted.MsPort, 99);
  const QString lockKey = converted.ConfigLockKey;
  const int msPort = converted.MsPort;
  ResetSettings();
  const TSettings& reread = ReadNewFile();
  EXPECT_EQ(reread.ConfigLockKey, lockKey);
  EXPECT_EQ(reread.ReceiverNumber, 12);
  EXPECT_EQ(reread.LineNumber, 3);
  EXPECT_EQ(reread.MsPort, msPort);
}

TEST_F(MigrateOldSettingsTest, ConvertsOnceAndMovesTheOldFileAside) {
  ASSERT_TRUE(WriteStringToFile(Path("Portiva.ini.old"), "an older backup"));
  ASSERT_TRUE(WriteStringToFile(Path("Portiva.ini"), kOldFile));

  Migrate();

  EXPECT_TRUE(errors_.empty());
  EXPECT_FALSE(QFileInfo::exists(Path("Portiva.ini")));
  EXPECT_EQ(ReadFileToString(Path("Portiva.ini.old")), kOldFile);
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(Path("appSettings.ini")).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ResetSettings();
  const TSettings& converted = ReadNewFile();
  EXPECT_EQ(converted.ReceiverNumber, 12);
  EXPECT_EQ(converted.MsConnectionType, TMsCommunicationTypeEnum::IP);
  EXPECT_EQ(converted.MsIpAddress, "10.0.0.5");
  EXPECT_EQ(converted.ConfigLockKey, "secret");
  EXPECT_EQ(converted.PingInvToMonitSoft, 30);  // the old file's fallback, not the new file's default

  // The operator saves a change; the next start must not convert again over it.
  GetSettings().ReceiverNumber = 13;
  TIniSettingsReader(Path("appSettings.ini")).WriteSettings(GetSettings());
  const QByteArray saved = ReadFileToString(Path("appSettings.ini"));
  ResetSettings();
  Migrate();
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ReadFileToString(Path("appSettings.ini")), saved);
  EXPECT_EQ(ReadNewFile().ReceiverNumber, 13);
}

TEST_F(MigrateOldSettingsTest, APassPhraseKeepsItsWindowsBytesAndTheBackupIsOwnerOnly) {
  // e acute, the euro sign and an unassigned byte, as the Windows program wrote and hashed them.
  const QByteArray phrase("p\xE9\x80\x81x");
  ASSERT_TRUE(WriteStringToFile(Path("Portiva.ini"), "ConfigLockKey=" + phrase + "\r\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(Path("Portiva.ini")).constData(), 0644), 0);

  Migrate();

  EXPECT_TRUE(errors_.empty());
  ResetSettings();
  const QByteArray imei = "356938035643809";
  EXPECT_EQ(LockId(QStringLiteral("1A2B"), QString::fromLatin1(imei), ReadNewFile().ConfigLockKey),
            OneAtATimeHash("1A2B" + imei + phrase));
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(Path("Portiva.ini.old")).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(MigrateOldSettingsTest, ReportsDeleteAndRenameFailuresAndStillWritesTheNewFile) {
  ASSERT_TRUE(WriteStringToFile(Path("Portiva.ini"), kOldFile));
  ASSERT_TRUE(WriteStringToFile(Path("Portiva.ini.old/keep"), "x"));  // a non-empty folder in the way

  Migrate();

  EXPECT_EQ(errors_, (Errors{{QStringLiteral("delete error = %1").arg(ENOTEMPTY), false},
                             {QStringLiteral("rename error = %1").arg(EISDIR), false}}));
  EXPECT_TRUE(QFileInfo::exists(Path("Portiva.ini")));
  ResetSettings();
  EXPECT_EQ(ReadNewFile().ReceiverNumber, 12);
}

TEST_F(MigrateOldSettingsTest, ReportsAFailedSaveAsSaveSettings) {
  ASSERT_TRUE(WriteStringToFile(Path("Portiva.ini"), kOldFile));
  ASSERT_TRUE(QDir().mkpath(Path("appSettings.ini")));  // cannot be replaced by a file

  Migrate();

  EXPECT_EQ(errors_, (Errors{{"SaveSettings", true}}));
  EXPECT_TRUE(QFileInfo::exists(Path("Portiva.ini.old")));
  EXPECT_EQ(GetSettings().ReceiverNumber, 12);  // the converted values stay in the instance
}

}  // namespace
}  // namespace portiva
