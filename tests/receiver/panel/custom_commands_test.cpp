// Custom-command lines of Portiva_cc.ini: the value rules, and the loading with its invalid-line report.
#include "receiver/panel/custom_commands.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

// One table row: the input line, whether Parse_SLcc_Line should accept it, and the caption and
// payload expected when it does.
struct LineCase {
  const char* line;
  bool valid;
  const char* caption;
  QByteArray payload;
};

TEST(CustomCommands, ParseSLccLine) {
  // Hex values take any case, and an odd digit count is padded in front: "0x0A1" becomes the bytes
  // 00 A1.
  const LineCase cases[] = {
      {"Siren off=0x0A1", true, "Siren off", QByteArray::fromHex("00A1")},  // odd digits: leading half byte
      {"  Relay = 0x0102ff ", true, "Relay", QByteArray::fromHex("0102FF")},
      {"Text='ABC'", true, "Text", "ABC"},
      {"Quoted=\"A=B\"", true, "Quoted", "A=B"},          // split at the first "=" only
      {"Plain=hello world", true, "Plain", "hello world"},
      {"Mixed='ABC\"", true, "Mixed", "'ABC\""},           // quotes must pair to be removed
      {"Bad=0xZZ", false, "", {}},
      {"=0x01", false, "", {}},                            // empty name
      {"NoValue=", false, "", {}},
      {"NoEquals", false, "", {}},
      {"Empty=0x", false, "", {}},                         // no payload bytes
      {"EmptyQuotes=''", false, "", {}},
  };
  for (const LineCase& c : cases) {
    const TCustomCommandLine parsed = Parse_SLcc_Line(QString::fromLatin1(c.line));
    EXPECT_EQ(parsed.valid, c.valid) << c.line;
    // Rejected rows check only the valid flag; caption and payload are not compared for them.
    if (!c.valid) continue;
    EXPECT_EQ(parsed.caption, QString::fromLatin1(c.caption)) << c.line;
    EXPECT_EQ(parsed.payload, c.payload) << c.line;
  }
}

TEST(CustomCommands, LoadKeepsLineNumbersAndReportsInvalidLinesOnce) {
  QTemporaryDir dir;
  const QString dataDir = dir.path() + QStringLiteral("/");
  TManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
  TNoEventSounds sounds;
  TReceiverLog log(dataDir, clock, sounds, nullptr);
  QStringList important;
  QObject::connect(&log, &TReceiverLog::importantMemoLine, [&](const QString& line) { important << line; });
  const QString file = dataDir + QStringLiteral("Portiva_cc.ini");
  const QByteArray longBad = "Broken line without any value at all, longer than fifty characters";
  // Three CRLF lines; the middle one has no "=" and is longer than 50 characters, so the report
  // can show only its first 50.
  WriteStringToFile(file, "First=0x01\r\n" + longBad + "\r\nSecond='AB'\r\n");

  TCustomCommands commands;
  commands.Load(file, log);
  // The invalid line is skipped, and the two valid lines keep their zero-based positions 0 and 2
  // in the file.
  ASSERT_EQ(commands.Items().size(), 2);
  EXPECT_EQ(commands.Items()[0].line, 0);
  EXPECT_EQ(commands.Items()[1].line, 2);
  EXPECT_EQ(commands.Items()[1].caption, QStringLiteral("Second"));
  // Line(n) returns the text of file line n without its CRLF.
  EXPECT_EQ(commands.Line(2), QStringLiteral("Second='AB'"));
  ASSERT_EQ(important.size(), 1);
  // The report calls the broken line [2], though its zero-based position is 1, so reports count
  // from one while Items().line counts from zero.
  EXPECT_TRUE(important[0].endsWith(QStringLiteral("!! CustomCmd (Portiva_cc.ini) Invalid Line[2]: ") +
                                    QString::fromLatin1(longBad.left(50))))
      << important[0].toStdString();

  TCustomCommands none;
  // A missing file leaves Items() empty.
  none.Load(dataDir + QStringLiteral("missing.ini"), log);
  EXPECT_TRUE(none.Items().isEmpty());
}

}  // namespace
}  // namespace portiva
