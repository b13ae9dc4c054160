// The web console's unit commands: the menu with the inputs the change commands ask for, and a
// browser's command planned as the viewer plans it: refused, asked to confirm, or sent as message 31.
#include "web/web_commands.h"

#include <QJsonArray>
#include <QtEndian>

#include <gtest/gtest.h>

#include "common/command_frames.h"
#include "common/device_table_copy.h"
#include "tests/support/device_list_fixture.h"

namespace portiva {
namespace {

using Kind = TWebCommandOutcome::Kind;
using test::DeviceList;

// Command frames carry the planning time, so the expected frame built with the same kNow must
// match byte for byte.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9));

// The expected data of message 31 is a 4-byte little-endian unit number, the command name, a NUL,
// then the command data; unit 0x00AF gives AF 00 00 00 followed by "Get Ping" and a zero byte.
QByteArray Message31(int unit, const QByteArray& name, const QByteArray& data) {
  QByteArray m(4, '\0');
  qToLittleEndian<quint32>(quint32(unit), m.data());
  return m + name + '\0' + data;
}

TEST(WebCommandsTest, TheMenuIsTheViewersWithTheInputsItAsksFor) {
  const QJsonArray commands = CommandMenuJson().value(QStringLiteral("commands")).toArray();
  ASSERT_GT(commands.size(), 20);
  QJsonObject byName;
  for (const QJsonValue& c : commands) byName.insert(c.toObject().value(QStringLiteral("name")).toString(), c);
  // A command that asks for nothing has a null input; the change commands carry a prompt and a
  // preset naming the table field the input starts from.
  EXPECT_TRUE(byName.value(QStringLiteral("Get Ping")).toObject().value(QStringLiteral("input")).isNull());
  const QJsonObject unitId = byName.value(QStringLiteral("Change UnitID")).toObject().value(QStringLiteral("input")).toObject();
  EXPECT_EQ(unitId.value(QStringLiteral("prompt")).toString(), QStringLiteral("Type New UnitID [0001..FFFF]"));
  EXPECT_EQ(unitId.value(QStringLiteral("preset")).toString(), QStringLiteral("unit"));
  const QJsonObject account = byName.value(QStringLiteral("Change Account")).toObject().value(QStringLiteral("input")).toObject();
  EXPECT_EQ(account.value(QStringLiteral("preset")).toString(), QStringLiteral("account"));
  // The menu keeps its order, ending with Remove Unit, whose caption differs from its name.
  const QJsonObject last = commands.last().toObject();
  EXPECT_EQ(last.value(QStringLiteral("name")).toString(), QStringLiteral("Remove Unit"));
  EXPECT_EQ(last.value(QStringLiteral("caption")).toString(), QStringLiteral("Delete"));
}

TEST(WebCommandsTest, CommandsArePlannedAsTheViewerPlansThem) {
  TDeviceTableCopy table;
  // Unit 0x00AF has account 1234 and lock status 0; unit 0x0100 is on channel 3 with a phone
  // number. A result of Ignored would mean the table was not taken in.
  ASSERT_NE(table.ApplyDeviceList(DeviceList({{.unit = 0x00AF, .account = "1234", .lockStatus = 0},
                                              {.unit = 0x0100, .channel = 3, .address = "+37060000000"}})),
            TDeviceTableCopy::ApplyResult::Ignored);
  struct Case {
    int unit;
    TWebCommandRequest request;
    Kind kind;
    QString text;         // contained in the outcome's text
    QByteArray message;   // Sent: message 31's data exactly
  };
  // One case per path: a unit missing from the table or a name missing from the menu is Bad; the
  // channel 3 unit is refused with a mention of SMS; lock status 0 refuses Lock Config; Remove
  // Unit asks to confirm until confirmed is true and then sends "remove"; a change command without
  // input is Bad; its input is checked and trimmed before sending.
  const Case cases[] = {
      {0x00AF, {QStringLiteral("Get Ping"), {}, false}, Kind::Sent, {},
       Message31(0x00AF, "Get Ping", command::SimpleCommandFrame(QStringLiteral("Get Ping"), 0x00AF, kNow))},
      {0x0001, {QStringLiteral("Get Ping"), {}, false}, Kind::Bad, QStringLiteral("unknown unit"), {}},
      {0x00AF, {QStringLiteral("Format Disk"), {}, false}, Kind::Bad, QStringLiteral("unknown command"), {}},
      {0x0100, {QStringLiteral("Get Ping"), {}, false}, Kind::Refused, QStringLiteral("SMS"), {}},
      {0x00AF, {QStringLiteral("Lock Config"), {}, false}, Kind::Refused, QStringLiteral("unknown Config Status"), {}},
      {0x00AF, {QStringLiteral("Remove Unit"), {}, false}, Kind::Confirm, QStringLiteral("Unit [00AF] - Really Delete?"), {}},
      {0x00AF, {QStringLiteral("Remove Unit"), {}, true}, Kind::Sent, {}, Message31(0x00AF, "Remove Unit", "remove")},
      {0x00AF, {QStringLiteral("Change UnitID"), {}, false}, Kind::Bad, QStringLiteral("needs an input"), {}},
      {0x00AF, {QStringLiteral("Change UnitID"), QStringLiteral("0100"), false}, Kind::Refused, QStringLiteral("0100"), {}},
      {0x00AF, {QStringLiteral("Change UnitID"), QStringLiteral(" 0200 "), false}, Kind::Sent, {},
       Message31(0x00AF, "Change UnitID", "0200")},
      {0x00AF, {QStringLiteral("Change Account"), QStringLiteral("12"), false}, Kind::Refused, QStringLiteral("12"), {}},
  };
  for (const Case& c : cases) {
    const TWebCommandOutcome outcome = PlanWebCommand(table, c.unit, c.request, kNow);
    const std::string what = c.request.name.toStdString() + " " + c.request.input.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.kind, c.kind) << what << ": " << outcome.text.toStdString();
    // An empty expected text is contained in any text, so cases without one check only the kind.
    EXPECT_TRUE(outcome.text.contains(c.text)) << what << ": " << outcome.text.toStdString();
    if (c.kind == Kind::Sent) {
      // Compared as hex, so a mismatch prints readable bytes.
      EXPECT_EQ(outcome.message.toHex(), c.message.toHex()) << what;
    }
  }
}

TEST(WebCommandsTest, OnlyWellFormedBodiesAreCommands) {
  const auto ok = ParseCommandRequest(R"({"command":"Change UnitID","input":"0200","confirmed":true})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->name, QStringLiteral("Change UnitID"));
  EXPECT_EQ(ok->input, QStringLiteral("0200"));
  EXPECT_TRUE(ok->confirmed);
  // A null input counts as no input, and a missing confirmed flag reads as false.
  const auto bare = ParseCommandRequest(R"({"command":"Get Ping","input":null})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->input);
  EXPECT_FALSE(bare->confirmed);
  // Refused: an empty body, a non-object, a command that is not a string or is missing, an input
  // that is not a string, and a confirmed that is not a boolean.
  for (const char* body : {"", "[]", R"({"command":7})", R"({"input":"x"})", R"({"command":"x","input":5})",
                           R"({"command":"x","confirmed":"yes"})"}) {
    EXPECT_FALSE(ParseCommandRequest(body)) << body;
  }
  // A 65-character input is refused as a whole body, not cut short.
  EXPECT_FALSE(ParseCommandRequest(R"({"command":"x","input":")" + QByteArray(65, '0') + R"("})"));
}

}  // namespace
}  // namespace portiva
