/*
 * Checks the whitelist file format helpers. ParseWhitelistImportLine reads a line from the SIM
 * card list or the whitelist file into a row with phone, account, IMEI, time, status and date
 * error. WhitelistFileLine and WhitelistSearchText write an entry back out, and SplitFileLines
 * cuts a file's text into lines. Several cases feed a written line back into the parser to show
 * that values survive a save and a later load.
 */
#include "receiver/gsm/whitelist_format.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(ParseWhitelistImportLine, ReadsBothFormatsWithTheAccountAndPhoneRules) {
  using F = WhitelistFileFormat;
  struct Case {
    F format;
    const char* line;
    const char* phone;  // "" = corrupted
    const char* account;
    const char* imei;
    int status;
  };
  // The rules seen here: a phone without '+' gets one and is cut to 15 characters. An account must
  // be 4 or 8 hex characters, and an 8-character one starting 0000 keeps its last four. A missing
  // phone or account marks the row corrupted, given as an empty phone. Status text must match
  // exactly; any other text, or none, gives Pending.
  const Case cases[] = {
      // SIM card list: IMSI, ICCID, MSISDN, account, IMEI, firmware; always Pending.
      {F::SimList, "246011,8937001,+37060000001,1A2B,356000000000001,1.2", "+37060000001", "1A2B", "356000000000001",
       kPhonePending},
      {F::SimList, "246011,8937001,37060000002,0000ABCD", "+37060000002", "ABCD", "", kPhonePending},
      {F::SimList, "246011,8937001,37060000003,1234ABCD,", "+37060000003", "1234ABCD", "", kPhonePending},
      {F::SimList, "246011,8937001,37060000004,12G4", "", "", "", kPhonePending},  // not hex
      {F::SimList, "246011,8937001,37060000005,12345", "", "", "", kPhonePending}, // 5 characters
      {F::SimList, "246011,8937001,37060000006", "", "", "", kPhonePending},       // too few fields
      {F::SimList, "1,2,+3706000000012345678,1A2B", "+37060000000123", "1A2B", "", kPhonePending},  // cut to 15
      // Whitelist file: phone, account, IMEI, time, status.
      {F::Whitelist, "\"+37060000007\",\"00001A2B\",\"356000000000007\",\"\",\"Not authorized\"", "+37060000007",
       "1A2B", "356000000000007", kPhoneNotAuthorized},
      {F::Whitelist, "\"37060000008\",\"1A2B\",\"\",\"\",\"No communication\"", "+37060000008", "1A2B", "",
       kPhoneNoCommunication},
      {F::Whitelist, "\"+37060000009\",\"1A2B\",\"\",\"\",\"active\"", "+37060000009", "1A2B", "",
       kPhonePending},  // status texts are exact
      {F::Whitelist, "\"+37060000010\",\"1A2B\",\"\",\"\"", "+37060000010", "1A2B", "", kPhonePending},
      {F::Whitelist, "\"+37060000011\",\"\",\"\",\"\",\"Active\"", "", "", "", kPhonePending},  // no account
      {F::Whitelist, "\"\",\"1A2B\",\"\",\"\",\"Active\"", "", "1A2B", "", kPhonePending},      // no phone
  };
  for (const Case& c : cases) {
    const TWhitelistImportRow row = ParseWhitelistImportLine(QString::fromLatin1(c.line), c.format);
    EXPECT_EQ(row.phone, QLatin1String(c.phone)) << c.line;
    // A corrupted row is checked only for its empty phone.
    if (row.phone.isEmpty()) continue;
    EXPECT_EQ(row.account, QLatin1String(c.account)) << c.line;
    EXPECT_EQ(row.imei, QLatin1String(c.imei)) << c.line;
    EXPECT_EQ(row.status, c.status) << c.line;
    EXPECT_TRUE(row.dateError.isEmpty()) << c.line;
  }
}

TEST(ParseWhitelistImportLine, AnUnreadableDateKeepsPhoneAccountAndImeiWithPendingAndNoTime) {
  // Month 13 and day 45 make the time unreadable. The other fields are still taken, with no time
  // and Pending status.
  const TWhitelistImportRow row = ParseWhitelistImportLine(
      QStringLiteral("\"+37060000001\",\"1A2B\",\"356000000000001\",\"2024-13-45 10:00:00\",\"Active\""),
      WhitelistFileFormat::Whitelist);
  EXPECT_EQ(row.phone, QStringLiteral("+37060000001"));
  EXPECT_EQ(row.account, QStringLiteral("1A2B"));
  EXPECT_EQ(row.imei, QStringLiteral("356000000000001"));
  EXPECT_TRUE(row.lastMsgTime.isNull());
  EXPECT_EQ(row.status, kPhonePending);
  EXPECT_EQ(row.dateError, QStringLiteral("'2024-13-45 10:00:00' is not a valid date and time"));
}

TEST(WhitelistFileLine, QuotesEveryValueAndTheSearchTextIsLowerCase) {
  TPhoneInfoStruct e;
  e.inUse = 1;
  e.phone = QStringLiteral("+37060000001");
  e.account = QStringLiteral("1A2B");
  e.imei = QStringLiteral("356000000000001");
  e.lastMsgTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
  e.status = kPhoneNoCommunication;
  // Every value is quoted, the time is written as yyyy-MM-dd hh:mm:ss, and the status is written
  // as title text.
  EXPECT_EQ(WhitelistFileLine(e),
            QStringLiteral("\"+37060000001\",\"1A2B\",\"356000000000001\",\"2024-05-06 07:08:09\",\"No communication\""));
  EXPECT_EQ(WhitelistSearchText(e), QStringLiteral("+37060000001 1a2b 356000000000001 2024-05-06 07:08:09 no communication"));
  e.lastMsgTime = QDateTime();
  // A null time is written as an empty quoted field.
  EXPECT_EQ(WhitelistFileLine(e), QStringLiteral("\"+37060000001\",\"1A2B\",\"356000000000001\",\"\",\"No communication\""));
}

TEST(WhitelistFileLine, AnImportedQuoteInPhoneOrImeiReadsBackAsItWas) {
  // A list imported with "+3""706" holds the phone +3"706; the whitelist file must keep it so.
  TPhoneInfoStruct e;
  e.inUse = 1;
  e.phone = QStringLiteral("+3\"7060000002");
  e.account = QStringLiteral("1234");
  e.imei = QStringLiteral("35\"\"6");
  e.status = kPhoneNotAuthorized;
  // The written line must escape the quotes so that the parser returns the one quote in the phone
  // and the two in the IMEI.
  const TWhitelistImportRow row = ParseWhitelistImportLine(WhitelistFileLine(e), WhitelistFileFormat::Whitelist);
  EXPECT_EQ(row.phone, e.phone);
  EXPECT_EQ(row.account, e.account);
  EXPECT_EQ(row.imei, e.imei);
  EXPECT_EQ(row.status, kPhoneNotAuthorized);
}

TEST(ParseWhitelistImportLine, ACutPhoneOrImeiReadsBackFromTheWhitelistFileAsItWasCut) {
  // Fields are read trimmed, so a cut that ends in white space or inside a character would come
  // back different after the whitelist file is saved and read at the next start.
  struct Case {
    QString phone, imei, cutPhone, cutImei;
  };
  const QString smile = QStringLiteral("\U0001F600");  // two UTF-16 units
  // Phone and IMEI are cut to 15 UTF-16 units and then trimmed. So "+370600000000  12" keeps 15
  // units and loses its two trailing spaces. The 23-character IMEI keeps "35693024-13-05 " and
  // loses its last space. A cut through the two-unit emoji drops the half that is left.
  const Case cases[] = {
      {QStringLiteral("+37060000001"), QStringLiteral("35693024-13-05 00:00:00"), QStringLiteral("+37060000001"),
       QStringLiteral("35693024-13-05")},
      {QStringLiteral("+370600000000  12"), QStringLiteral("35693024\t\t\t\t\t\t\t\t"), QStringLiteral("+370600000000"),
       QStringLiteral("35693024")},
      {QStringLiteral("+3706000000000") + smile, QStringLiteral("35693024123456") + smile,
       QStringLiteral("+3706000000000"), QStringLiteral("35693024123456")},
  };
  for (const Case& c : cases) {
    const QString line = QStringLiteral("\"%1\",\"1A2B\",\"%2\",\"\",\"Active\"").arg(c.phone, c.imei);
    const TWhitelistImportRow row = ParseWhitelistImportLine(line, WhitelistFileFormat::Whitelist);
    EXPECT_EQ(row.phone, c.cutPhone) << line.toStdString();
    EXPECT_EQ(row.imei, c.cutImei) << line.toStdString();
    TPhoneInfoStruct e;
    e.phone = row.phone;
    e.account = row.account;
    e.imei = row.imei;
    e.status = row.status;
    // Passing through UTF-8 is where a leftover lone surrogate would not come back unchanged.
    const QString saved = QString::fromUtf8(WhitelistFileLine(e).toUtf8());
    const TWhitelistImportRow again = ParseWhitelistImportLine(saved, WhitelistFileFormat::Whitelist);
    EXPECT_EQ(again.phone, row.phone) << line.toStdString();
    EXPECT_EQ(again.imei, row.imei) << line.toStdString();
  }
}

TEST(SplitFileLines, TakesEveryLineEndAndNoEmptyLastLine) {
  // CRLF, LF and CR each end a line, and a final line end adds no empty line.
  EXPECT_EQ(SplitFileLines(QStringLiteral("a\r\nb\nc\rd\r\n")), QStringList({"a", "b", "c", "d"}));
  // An empty line between two others is kept.
  EXPECT_EQ(SplitFileLines(QStringLiteral("a\r\n\r\nb")), QStringList({"a", "", "b"}));
  EXPECT_EQ(SplitFileLines(QString()), QStringList());
}

}  // namespace
}  // namespace portiva
