// The link's history and status messages: a query survives the trip, what is no query is refused
// before it reaches a journal, and answers read back as written.
#include "common/link_query_format.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

// Sets every field to a value other than its default, encodes, decodes and compares field by
// field. Then an empty object decodes to the defaults: an invalid from, a unit that tests false,
// State::All and kHistoryDefaultLimit.
TEST(LinkQueryFormatTest, AQueryReadsBackAsWritten) {
  THistoryQuery q;
  q.id = 42;
  q.from = QDateTime(QDate(2026, 3, 5), QTime(14, 0));
  q.to = QDateTime(QDate(2026, 3, 6), QTime(0, 0));
  // The refused inputs below show the unit travels as a string of hex digits. "AF", a sign, a
  // non-hex digit and the bare number 175 (0xAF) are all refused.
  q.unit = 0x00AF;
  q.account = QStringLiteral("1234");
  q.code = QStringLiteral("E130");
  q.state = THistoryQuery::State::Refused;
  // 1000 is accepted while 1001 is refused below, so 1000 is the top of the allowed range.
  q.limit = 1000;
  const std::optional<THistoryQuery> back = DecodeHistoryQuery(EncodeHistoryQuery(q));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, 42);
  EXPECT_EQ(back->from, q.from);
  EXPECT_EQ(back->to, q.to);
  EXPECT_EQ(back->unit, 0x00AF);
  EXPECT_EQ(back->account, q.account);
  EXPECT_EQ(back->code, q.code);
  EXPECT_EQ(back->state, THistoryQuery::State::Refused);
  EXPECT_EQ(back->limit, 1000);

  const std::optional<THistoryQuery> bare = DecodeHistoryQuery("{}");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->from.isValid());
  EXPECT_FALSE(bare->unit);
  EXPECT_EQ(bare->state, THistoryQuery::State::All);
  EXPECT_EQ(bare->limit, kHistoryDefaultLimit);
}

// Each input must decode to nothing: empty or non-object text, truncated JSON, and a limit of 0,
// 1001, fractional or quoted. Also a malformed unit, an unparsable or month-13 date, an unknown
// state, or an account that is not a string.
TEST(LinkQueryFormatTest, WhatIsNoQueryIsRefused) {
  for (const char* data : {"", "[]", "{\"id\":", R"({"limit":0})", R"({"limit":1001})", R"({"limit":2.5})",
                           R"({"limit":"10"})", R"({"unit":"AF"})", R"({"unit":"00AG"})", R"({"unit":"-0AF"})", R"({"unit":"+0AF"})", R"({"unit":175})",
                           R"({"from":"yesterday"})", R"({"to":"2026-13-01T00:00:00"})", R"({"state":"lost"})",
                           R"({"account":["1234"]})"}) {
    EXPECT_FALSE(DecodeHistoryQuery(data)) << data;
  }
  // A zone written by a browser is dropped: the journal keeps the receiver's wall time.
  const auto zoned = DecodeHistoryQuery(R"({"from":"2026-03-05T14:00:00+02:00"})");
  ASSERT_TRUE(zoned);
  // The +02:00 offset is not applied: the fields 14:00 are kept as a local 14:00, not converted to
  // 12:00 UTC.
  EXPECT_EQ(zoned->from, QDateTime(QDate(2026, 3, 5), QTime(14, 0)));
}

// Two rows: one fully filled, and one with unit -1 and no delivered time or answer. This checks
// how absent values are written and read back.
TEST(LinkQueryFormatTest, AnswersReadBackAsWritten) {
  THistoryAnswer a;
  a.id = 7;
  a.more = true;
  a.rows.push_back({5, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), 0x00AF, QStringLiteral("1234"),
                    QStringLiteral("E130"), QStringLiteral("CID=E130-01-003"), QStringLiteral("delivered"),
                    QDateTime(QDate(2026, 3, 5), QTime(14, 7, 10)), QStringLiteral("ACK")});
  a.rows.push_back({4, QDateTime(QDate(2026, 3, 5), QTime(14, 0)), -1, QStringLiteral("9998"), QStringLiteral("E350"),
                    QStringLiteral("CID=E350-00-042"), QStringLiteral("pending"), {}, {}});
  const QByteArray wire = EncodeHistoryAnswer(a);
  // The wire form pads a unit to four hex digits ("00AF") and writes unit -1 and an invalid
  // delivered time as empty strings.
  EXPECT_TRUE(wire.contains(R"("unit":"00AF")") && wire.contains(R"("unit":"")") && wire.contains(R"("delivered":"")"))
      << wire.constData();
  const std::optional<THistoryAnswer> back = DecodeHistoryAnswer(wire);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, 7);
  EXPECT_TRUE(back->more);
  ASSERT_EQ(back->rows.size(), 2u);
  EXPECT_EQ(back->rows[0].unit, 0x00AF);
  EXPECT_EQ(back->rows[0].delivered, a.rows[0].delivered);
  EXPECT_EQ(back->rows[0].answer, QStringLiteral("ACK"));
  // Empty strings on the wire come back as unit -1 and an invalid delivered time.
  EXPECT_EQ(back->rows[1].unit, -1);
  EXPECT_FALSE(back->rows[1].delivered.isValid());

  // A status report round-trips with every field set to a distinct value, so a swapped field would
  // show.
  const TReceiverStatusReport report{.id = 3, .framesReceived = 10, .oldestPendingSeconds = 5, .stationOnline = true,
                                     .webClients = 2, .journalBytes = 4096};
  const std::optional<TReceiverStatusReport> status = DecodeStatusReport(EncodeStatusReport(report));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->id, 3);
  EXPECT_EQ(status->framesReceived, 10);
  EXPECT_EQ(status->oldestPendingSeconds, 5);
  EXPECT_TRUE(status->stationOnline);
  EXPECT_EQ(status->webClients, 2);
  EXPECT_EQ(status->journalBytes, 4096);
  // A status request carries only its id; text that is not a request decodes to nothing.
  EXPECT_EQ(DecodeStatusRequest(EncodeStatusRequest(9)), 9);
  EXPECT_FALSE(DecodeStatusRequest("x"));
}

}  // namespace
}  // namespace portiva
