/*
 * Formats date-times and durations as log texts. PutDateTimeText writes digits straight into a
 * buffer the caller provides. DateTimeText and DateTimeTextMs give it a stack array of the exact
 * length. They fall back to QDateTime::toString when it refuses an invalid time or a year outside
 * four digits.
 */
#include "common/date_text.h"

#include "common/byte_text.h"

#include <QTime>

namespace portiva {

namespace {

constexpr qsizetype kDateTimeChars = 19;
constexpr qsizetype kDateTimeMsChars = 23;

// Writes a value from 0 to 99 as two digits and moves out past them; for example, 7 gives "07".
void PutTwoDigits(char16_t*& out, int value) {
  *out++ = char16_t(u'0' + value / 10);
  *out++ = char16_t(u'0' + value % 10);
}

}  // namespace

bool PutDateTimeText(char16_t* out, const QDateTime& t, bool withMs) {
  if (!t.isValid()) return false;
  const QDate date = t.date();
  const QTime time = t.time();
  const int year = date.year();
  // Keeping the year to four digits means the output is always exactly 19 or 23 characters, the
  // size of the callers' arrays.
  if (year < 1000 || year > 9999) return false;
  PutTwoDigits(out, year / 100);
  PutTwoDigits(out, year % 100);
  *out++ = u'.';
  PutTwoDigits(out, date.month());
  *out++ = u'.';
  PutTwoDigits(out, date.day());
  *out++ = u' ';
  PutTwoDigits(out, time.hour());
  *out++ = u':';
  PutTwoDigits(out, time.minute());
  *out++ = u':';
  PutTwoDigits(out, time.second());
  if (withMs) {
    *out++ = u'.';
    *out++ = char16_t(u'0' + time.msec() / 100);
    // The milliseconds are written as one digit and then two, so 7 ms gives "0" and then "07",
    // making ".007".
    PutTwoDigits(out, time.msec() % 100);
  }
  return true;
}

QString DateTimeText(const QDateTime& t) {
  char16_t text[kDateTimeChars];
  return PutDateTimeText(text, t, false) ? QStringView(text, kDateTimeChars).toString()
                                         : t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

QString DateTimeTextMs(const QDateTime& t) {
  char16_t text[kDateTimeMsChars];
  return PutDateTimeText(text, t, true) ? QStringView(text, kDateTimeMsChars).toString()
                                        : t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
}

QString NowText() { return DateTimeText(QDateTime::currentDateTime()); }

QString NowTextMs() { return DateTimeTextMs(QDateTime::currentDateTime()); }

QString DurationText(qint64 seconds) {
  constexpr qint64 kSecondsPerDay = 86400;
  const qint64 days = seconds / kSecondsPerDay;  // truncates toward zero
  // The days come from truncating division, and the rest is made non-negative. For example, -90000
  // s gives days -1 and a rest of 3600, so the text is "-1d. 01:00:00".
  const int rest = static_cast<int>(qAbs(seconds % kSecondsPerDay));
  const QString timeOfDay = QTime(0, 0).addSecs(rest).toString(QStringLiteral("hh:mm:ss"));
  return QStringLiteral("%1d. %2").arg(days).arg(timeOfDay);
}

qint64 SecondsAgo(const QDateTime& t, const QDateTime& now) { return t.secsTo(now); }

QDateTime UnixBytesToDateTime(QByteArrayView bytes) {
  // The date-time is built with Qt::UTC, so its fields do not shift with the local time zone.
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(r(bytes)), Qt::UTC);
}

}  // namespace portiva
