/*
 * Compares the hand-made date texts with Qt's formatting and checks the day-count form of
 * durations. It checks ages in whole seconds, measured from a given time or from the current one.
 * It also checks the reading of four big-endian bytes as Unix seconds in UTC.
 */
#include "common/date_text.h"

#include "tests/common/expect_message.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

// Made by hand, the texts must equal Qt's formatting for every field width and boundary, and fall
// back to it for years that are not four digits long and for an invalid time.
TEST(DateTimeText, EqualsQtsFormatting) {
  const QDateTime times[] = {
      QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 5)),       QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)),
      QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 0)),       QDateTime(QDate(1999, 10, 10), QTime(10, 10, 10, 10)),
      QDateTime(QDate(9999, 11, 28), QTime(12, 30, 45, 120)), QDateTime(QDate(999, 6, 7), QTime(1, 2, 3, 4)),
      QDateTime(QDate(10000, 1, 2), QTime(3, 4, 5, 60)),     QDateTime(),
  };
  for (const QDateTime& t : times) {
    EXPECT_EQ(DateTimeText(t), t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"))) << t.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(DateTimeTextMs(t), t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")))
        << t.toString(Qt::ISODateWithMs).toStdString();
  }
}

TEST(DurationText, WholeDaysThenTheTimeOfDay) {
  struct Case {
    qint64 seconds;
    const char* text;
  };
  // Each case pairs seconds with the expected text: 36 hours split into 1 whole day and 12:00:00,
  // and 400 days plus 3661 s give 400d. 01:01:01. For -36 hours the minus sign appears only before
  // the day count.
  const Case cases[] = {
      {36 * 3600, "1d. 12:00:00"},
      {0, "0d. 00:00:00"},
      {86399, "0d. 23:59:59"},
      {86400, "1d. 00:00:00"},
      {400LL * 86400 + 3661, "400d. 01:01:01"},
      {-36 * 3600, "-1d. 12:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(DurationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(SecondsAgo, WholeSecondsUntilNow) {
  const QDateTime now(QDate(2024, 3, 1), QTime(0, 0, 5, 900));
  // From 23:59:00 on 29 February to 00:00:05.900 the next day is 65.9 s, counted as 65 whole
  // seconds across the date change.
  EXPECT_EQ(SecondsAgo(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 0)), now), 65);
  EXPECT_EQ(SecondsAgo(now.addSecs(10), now), -10);
  // 1.999 s ago counts as 1, so the fraction is dropped, not rounded.
  EXPECT_EQ(SecondsAgo(now.addMSecs(-1999), now), 1);
  const QDateTime justBefore = QDateTime::currentDateTime().addSecs(-3);
  EXPECT_GE(SecondsAgo(justBefore), 3);  // against the real clock
}

TEST(UnixBytesToDateTime, BigEndianSecondsSince1970) {
  EXPECT_EQ(UnixBytesToDateTime(QByteArray(4, '\0')), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
  const QDateTime t = UnixBytesToDateTime(QByteArray("\x65\x92\x1D\x87", 4));  // 1704074631
  EXPECT_EQ(t.timeSpec(), Qt::UTC);
  EXPECT_EQ(t, QDateTime(QDate(2024, 1, 1), QTime(2, 3, 51), Qt::UTC));
  // A nine-byte string is refused with an exception whose exact message is checked.
  ExpectThrowsMessage([] { UnixBytesToDateTime(QByteArray(9, '\0')); }, "Error in func r(s:string), len(s)=9");
}

}  // namespace
}  // namespace portiva
