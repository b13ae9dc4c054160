/*
 * Checks CheckConfigFolder against a temporary data folder built from known-good file texts, with
 * at most one file swapped per case. Check writes every entry of kGoodFolder, replacing the one
 * whose name matches with the case's text. It then turns each reported problem into text through
 * ConfigProblemText. Cases compare only the start of each text, so a message may carry more after
 * the expected "file:line: reason". The fixed kNow is handed to every check.
 */
#include "receiver/app/config_check.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/file_utils.h"
#include "receiver/gsm/whitelist_format.h"
#include "receiver/registry/moxar_devices.h"

namespace portiva {
namespace {

// Fixed moment handed to every CheckConfigFolder call, so each run checks against the same time.
const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 8, 9));

// Builds one DEVICES.csv record of sixteen quoted fields, with the account in the third field, the
// phone in the fifth, and two date-times last.
QByteArray MoxarLine(const char* account, const char* phone) {
  return QStringLiteral("\"1\",\"77\",\"%1\",\"SMS\",\"%2\",\"\",\"\",\"0\",\"\",\"2\",\"30\",\"0\",\"x\",\"1\","
                        "\"2024-03-04 05:06:07\",\"2020-01-02 03:04:05\"")
      .arg(QLatin1String(account), QLatin1String(phone))
      .toUtf8();
}

// A data folder whose every file reads cleanly; a case replaces one file.
const std::vector<std::pair<QString, QByteArray>> kGoodFolder = {
    {"appSettings.ini", "[ReceiverSettings]\r\nTcpUdpSrvPort=33665\r\nEncryptionKey=B6E2\r\n; note\r\n[MsSettings]\r\n"
                        "MsConnectionType=IP\r\n[Other]\r\nAnything=x\r\n"},
    {"viewerUsers.ini", "alice=secret\r\nbob=pw\r\n"},
    {"Portiva_cc.ini", "Reboot=0x0102\r\nSay=\"hello\"\r\n"},
    {"Resources/wdata.csv", QByteArray(kWhitelistHeader) + "\r\n\"+37060000007\",\"1A2B\",\"356000000000007\",\"\",\"Active\"\r\n"},
    {"Resources/dvdata.dat", "01A0:[dType=7][dName=Home]\r\n"},
    {"DEVICES.csv", QByteArray(kMoxarHeader) + "\r\n" + MoxarLine("1234", "37060000001") + "\r\n"},
};

// An empty file name matches no entry of kGoodFolder, so the default call writes the good folder
// unchanged. The QTemporaryDir lives only for this call, so the folder goes away once the problem
// texts are collected.
std::vector<QString> Check(const QString& file = {}, const QByteArray& text = {}) {
  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  // Only the entry whose name equals file gets the case's text; every other entry keeps its good
  // bytes.
  for (const auto& [name, bytes] : kGoodFolder) WriteStringToFile(folder + name, name == file ? text : bytes);
  std::vector<QString> texts;
  for (const TConfigProblem& problem : CheckConfigFolder(folder, kNow)) texts.push_back(ConfigProblemText(problem));
  return texts;
}

TEST(CheckConfigFolder, AGoodFolderAndAnEmptyOneHaveNoProblem) {
  EXPECT_EQ(Check(), std::vector<QString>{});
  // A folder with none of the files reports nothing either, so an absent file is no problem.
  QTemporaryDir empty;
  EXPECT_TRUE(CheckConfigFolder(empty.path() + u'/', kNow).empty());
}

TEST(CheckConfigFolder, EachBrokenFileGivesItsFileLineAndReason) {
  struct Case {
    const char* file;
    QByteArray text;
    std::vector<QString> expected;  // each problem's text begins so
  };
  // Each case names the file, the 1-based number of the faulty line, and the reason. Section and
  // key names match regardless of case, as [mssettings] and the repeated tcpudpsrvport show. One
  // file may give several problems, listed in line order.
  const Case cases[] = {
      {"appSettings.ini", "[ReceiverSettings]\nTcpUdpSrvPort=abc\n", {"appSettings.ini:2: TcpUdpSrvPort=abc is not a number"}},
      {"appSettings.ini", "[ReceiverSettings]\nTcpUdpSrvPort=70000\n", {"appSettings.ini:2: TcpUdpSrvPort=70000 is outside 0..65535"}},
      {"appSettings.ini", "[mssettings]\nMsConnectionType=Serial\n", {"appSettings.ini:2: MsConnectionType=Serial is none of None, COM, IP"}},
      {"appSettings.ini", "[ReceiverSettings]\nTcpUdpSrvPrt=1\n", {"appSettings.ini:2: unknown key TcpUdpSrvPrt in section [ReceiverSettings]"}},
      {"appSettings.ini", "[ReceiverSettings]\nEncryptionKey=XYZ1\n", {"appSettings.ini:2: EncryptionKey=XYZ1 is not valid: Encryption Key; valid value [0000..FFFF]"}},
      {"appSettings.ini", "[ReceiverSettings]\nTcpUdpSrvPort=1\ntcpudpsrvport=2\n", {"appSettings.ini:3: tcpudpsrvport is given before, on line 2"}},
      {"appSettings.ini", "just text\n[ReceiverSettings\n", {"appSettings.ini:1: not a key=value line", "appSettings.ini:2: a section line without \"]\""}},
      {"viewerUsers.ini", "alice=a\r\n=nologin\r\nALICE=b\r\n", {"viewerUsers.ini:2: not a login=password line", "viewerUsers.ini:3: login \"ALICE\" is listed before"}},
      {"Portiva_cc.ini", "Good=0x01\nBad=0xZZ\n", {"Portiva_cc.ini:2: not a caption=command line"}},
      {"Resources/wdata.csv", "Phone,Account\n", {"Resources/wdata.csv:1: unknown format"}},
      {"Resources/wdata.csv", QByteArray(kWhitelistHeader) + "\n\"+37060000011\",\"\",\"\",\"\",\"Active\"\n", {"Resources/wdata.csv:2: record corrupted"}},
      {"Resources/wdata.csv", QByteArray(kWhitelistHeader) + "\n\"+37060000001\",\"1A2B\",\"\",\"2024-13-45 10:00:00\",\"Active\"\n",
       {"Resources/wdata.csv:2: '2024-13-45 10:00:00' is not a valid date and time"}},
      {"Resources/dvdata.dat", "01A0:[dType=7]\nzz:[dType=1]\n", {"Resources/dvdata.dat:2: does not begin with a unit"}},
      {"DEVICES.csv", "DEV_ID,DEV_DEVICE_ID\n", {"DEVICES.csv:1: unknown format"}},
      {"DEVICES.csv", QByteArray(kMoxarHeader) + "\n" + MoxarLine("12000", "37060000001") + "\n", {"DEVICES.csv:2: record corrupted; skipped"}},
  };
  for (const Case& c : cases) {
    const std::vector<QString> found = Check(QLatin1String(c.file), c.text);
    // The count is checked first, so the index loop below never reads past either list. The
    // message shows the case's text and the first problem found.
    ASSERT_EQ(found.size(), c.expected.size()) << c.text.toStdString() << (found.empty() ? "" : found[0].toStdString());
    for (std::size_t i = 0; i < found.size(); ++i) {
      // startsWith rather than equality, so details after the expected prefix may vary.
      EXPECT_TRUE(found[i].startsWith(c.expected[i])) << found[i].toStdString() << "\n  expected: " << c.expected[i].toStdString();
    }
  }
}

}  // namespace
}  // namespace portiva
