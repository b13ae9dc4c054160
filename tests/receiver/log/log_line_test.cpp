/*
 * Checks ComposeLogLine, which puts "[stamp] " before the text, using DateTimeTextMs for the
 * stamp. A NUL as the first character becomes a CRLF before the stamp; a NUL anywhere else stays
 * in the text.
 */
#include "receiver/log/log_line.h"

#include <gtest/gtest.h>

#include "common/date_text.h"

namespace portiva {
namespace {

// The stamp is the shared date text, also where that falls back to Qt's formatting.
TEST(ComposeLogLine, StampEqualsDateTimeTextMs) {
  // The cases include years outside four digits and a null time, so the comparison covers
  // DateTimeTextMs's fallback too.
  const QDateTime times[] = {
      QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 5)),       QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)),
      QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 0)),       QDateTime(QDate(1999, 10, 10), QTime(10, 10, 10, 10)),
      QDateTime(QDate(9999, 11, 28), QTime(12, 30, 45, 120)), QDateTime(QDate(999, 6, 7), QTime(1, 2, 3, 4)),
      QDateTime(),
  };
  for (const QDateTime& at : times) {
    EXPECT_EQ(ComposeLogLine(QStringLiteral("x"), at), QStringLiteral("[%1] x").arg(DateTimeTextMs(at)))
        << at.toString(Qt::ISODateWithMs).toStdString();
  }
}

TEST(ComposeLogLine, LeadingNulBecomesCrLfAndOnlyTheFirstNulIsSpecial) {
  const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9, 123));
  const QString nul(QChar(u'\0'));
  EXPECT_EQ(ComposeLogLine(nul + QStringLiteral("a"), at), QStringLiteral("\r\n[2024.03.05 07:08:09.123] a"));
  EXPECT_EQ(ComposeLogLine(QStringLiteral("a") + nul, at), QStringLiteral("[2024.03.05 07:08:09.123] a") + nul);
  // A lone NUL gives the CRLF, the stamp and an empty text.
  EXPECT_EQ(ComposeLogLine(nul, at), QStringLiteral("\r\n[2024.03.05 07:08:09.123] "));
}

}  // namespace
}  // namespace portiva
