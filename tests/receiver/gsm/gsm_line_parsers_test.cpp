/*
 * Tests the line helpers of the GSM driver. TGsmRxBuffer cuts the incoming text into lines,
 * ClassifyGsmLine sorts each line by its prefix, and the Read functions take the fields out of
 * operator, signal, WIND and SMS listing lines.
 */
#include "receiver/gsm/gsm_line_parsers.h"

#include <gtest/gtest.h>

#include "receiver/gsm/gsm_rx_buffer.h"
#include "tests/common/expect_message.h"
#include "tests/receiver/gsm/log_capture.h"

namespace portiva {
namespace {

// Trace: "\r\nO" yields only an empty line, which is dropped, and "O" waits. "K\r" waits because a
// bare CR ends nothing. The next "\n" completes "OK". Two empty lines are dropped. "+CSQ:
// 5\r,9\n9" keeps its lone CR and LF inside one line. "RE" stays pending until the next chunk ends
// it.
TEST(TGsmRxBuffer, SplitsOnCrLfOnlyAcrossChunksAndDropsEmptyLines) {
  TGsmRxBuffer buffer;
  EXPECT_EQ(buffer.Append(QStringLiteral("\r\nO")), QStringList());
  EXPECT_EQ(buffer.Append(QStringLiteral("K\r")), QStringList());
  EXPECT_EQ(buffer.Append(QStringLiteral("\n\r\n\r\n+CSQ: 5\r,9\n9\r\nRE")), QStringList({"OK", "+CSQ: 5\r,9\n9"}));
  EXPECT_EQ(buffer.Pending(), QStringLiteral("RE"));
  EXPECT_EQ(buffer.Append(QStringLiteral("C READ\r\n")), QStringList{"REC READ"});
  EXPECT_EQ(buffer.Pending(), QString());
}

// Both "^SYSSTART" and "START" mean a restart. Matching is case-sensitive, so "ok" is Other. "+CMS
// ERROR: 321" does not begin with "ERROR", so it is Other too. "06X" shows that the leading "06"
// alone does not make an SMS text.
TEST(ClassifyGsmLine, TakesTheFirstMatchingPrefix) {
  struct Case {
    const char* line;
    GsmLineKind kind;
  };
  const Case cases[] = {
      {"+CMTI: \"SM\",3", GsmLineKind::Cmti}, {"+WIND: 4", GsmLineKind::Wind},
      {"+CREG: 1", GsmLineKind::Creg},        {"^SYSSTART", GsmLineKind::Started},
      {"START", GsmLineKind::Started},        {"+CMGL: 1,\"REC READ\"", GsmLineKind::Cmgl},
      {"+COPS: 0", GsmLineKind::Cops},        {"+CSQ: 5,99", GsmLineKind::Csq},
      {"06,1234", GsmLineKind::SmsText},      {"07,1234", GsmLineKind::SmsText},
      {"0030003600", GsmLineKind::SmsText},   {"0033003500", GsmLineKind::SmsText},
      {"35AB01", GsmLineKind::SmsText},       {"06X", GsmLineKind::Other},
      {"OK", GsmLineKind::Ok},                {"ERROR", GsmLineKind::Error},
      {"+CMS ERROR: 321", GsmLineKind::Other},{"ok", GsmLineKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyGsmLine(QLatin1String(c.line)), c.kind) << c.line;
}

// Quotes are kept. With four fields the third one is returned, with two fields the second, and
// with a single field nothing is returned.
TEST(ReadCopsOperator, TakesTheThirdFieldAsSent) {
  EXPECT_EQ(ReadCopsOperator(QStringLiteral("+COPS: 0,0,\"Net One\"")), QStringLiteral("\"Net One\""));
  EXPECT_EQ(ReadCopsOperator(QStringLiteral("+COPS: 0,2,24601,7")), QStringLiteral("24601"));
  EXPECT_EQ(ReadCopsOperator(QStringLiteral("+COPS: 0,\"X\"")), QStringLiteral("\"X\""));
  EXPECT_EQ(ReadCopsOperator(QStringLiteral("+COPS: 0")), std::nullopt);
}

// A missing comma gives no value, while a non-numeric value throws. The boundary samples map 0–1
// to image 0, 2–6 to 1, 7–13 to 2, 14–21 to 3 and 22–98 to 4. The value 99 and negative values
// give 0, and 100 gives none.
TEST(ReadCsqValue, ReadsTheNumberBeforeTheCommaAndMapsItToAnImage) {
  EXPECT_EQ(ReadCsqValue(QStringLiteral("+CSQ: 23,99")), 23);
  EXPECT_EQ(ReadCsqValue(QStringLiteral("+CSQ: 23")), std::nullopt);
  ExpectThrowsMessage([] { ReadCsqValue(QStringLiteral("+CSQ: x1,99")); }, "'x1' is not a valid integer value");
  const std::pair<int, std::optional<int>> images[] = {{0, 0},  {1, 0},  {2, 1},  {6, 1},   {7, 2},
                                                       {13, 2}, {14, 3}, {21, 3}, {22, 4},  {98, 4},
                                                       {99, 0}, {100, std::nullopt}, {-1, 0}};
  for (const auto& [value, image] : images) EXPECT_EQ(SignalImageOf(value), image) << value;
}

// Only whole known values count. "5" is unknown, and "4,1" does not match 4, so both give an empty
// message. 8 asks for initialisation, and 128 has a message but no initialisation.
TEST(ReadWind, KnowsTheListedValuesOnly) {
  EXPECT_EQ(ReadWind(QStringLiteral("+WIND: 4")).message, QStringLiteral("[GSM] Modem: Module is ready to treat commands."));
  EXPECT_TRUE(ReadWind(QStringLiteral("+WIND: 8")).initialise);
  EXPECT_FALSE(ReadWind(QStringLiteral("+WIND: 128")).initialise);
  EXPECT_EQ(ReadWind(QStringLiteral("+WIND: 128")).message, QStringLiteral("[GSM] Modem: Network lost indication."));
  EXPECT_TRUE(ReadWind(QStringLiteral("+WIND: 5")).message.isEmpty());
  EXPECT_TRUE(ReadWind(QStringLiteral("+WIND: 4,1")).message.isEmpty());
}

// "STO SENT" has no text line after it, while "REC ..." statuses do. A line without a sender field
// still expects text, but its sender is empty.
TEST(ReadCmgl, TakesIndexStatusAndSender) {
  const TCmglReading unread = ReadCmgl(QStringLiteral("+CMGL: 12,\"REC UNREAD\",\"+37060000001\",,\"24/03/05,14:07:09+08\""));
  EXPECT_EQ(unread.index, QStringLiteral("12"));
  EXPECT_TRUE(unread.textFollows);
  EXPECT_EQ(unread.sender, QStringLiteral("+37060000001"));
  const TCmglReading sent = ReadCmgl(QStringLiteral("+CMGL: 3,\"STO SENT\",\"+37060000001\",,"));
  EXPECT_EQ(sent.index, QStringLiteral("3"));
  EXPECT_FALSE(sent.textFollows);
  const TCmglReading shortLine = ReadCmgl(QStringLiteral("+CMGL: 4,\"REC READ\""));
  EXPECT_TRUE(shortLine.textFollows);
  EXPECT_EQ(shortLine.sender, std::nullopt);
}

}  // namespace
}  // namespace portiva
