// The live console's messages made from the receiver's link messages: log lines per kind, the
// counters as a whole snapshot, the station state, and what a browser may send.
#include "web/live_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace portiva {
namespace {

QString Json(const std::optional<QJsonObject>& object) {
  return object ? QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact)) : QStringLiteral("none");
}

TEST(LiveJsonTest, LinkMessagesBecomeConsoleMessages) {
  struct Case {
    int cmdId;
    QByteArray data;
    const char* json;
  };
  const Case cases[] = {
      {10, "[2026.03.05 14:07:09.001] one\r\n[2026.03.05 14:07:09.002] two",
       R"({"kind":0,"lines":["[2026.03.05 14:07:09.001] one","[2026.03.05 14:07:09.002] two"],"type":"log"})"},
      {11, "[t] alarm", R"({"kind":1,"lines":["[t] alarm"],"type":"log"})"},
      {12, "[t] bad frame", R"({"kind":2,"lines":["[t] bad frame"],"type":"log"})"},
      {13, "[t] Unit 00AF: Ąžuolas", R"({"kind":3,"lines":["[t] Unit 00AF: Ąžuolas"],"type":"log"})"},
      // Each counter push answers all three, so a browser never shows a mix of old and new.
      {62, "17", R"({"pending":0,"received":17,"sent":0,"type":"counters"})"},
      {63, "4", R"({"pending":0,"received":17,"sent":4,"type":"counters"})"},
      {64, "x9", R"({"pending":0,"received":17,"sent":4,"type":"counters"})"},  // not a number: kept
      {64, "2", R"({"pending":2,"received":17,"sent":4,"type":"counters"})"},
      // "1" while the receiver's indicator blinks: the station does not answer.
      {61, "1", R"({"online":false,"type":"station"})"},
      {61, "0", R"({"online":true,"type":"station"})"},
      {110, "table", "none"},
      {109, "", "none"},
      {99, "?", "none"},
  };
  TLiveState state;
  for (const Case& c : cases) {
    EXPECT_EQ(Json(LiveJsonOf(state, c.cmdId, c.data)), QString::fromUtf8(c.json)) << c.cmdId;
  }
}

TEST(LiveJsonTest, OnlyAPingMayComeFromTheBrowser) {
  EXPECT_TRUE(IsPing(R"({"type":"ping"})"));
  for (const char* other : {R"({"type":"pong"})", R"(["ping"])", "ping", R"({"type":"ping")", "", R"({"type":1})"}) {
    EXPECT_FALSE(IsPing(other)) << other;
  }
}

}  // namespace
}  // namespace portiva
