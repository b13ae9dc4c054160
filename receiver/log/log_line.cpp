#include "receiver/log/log_line.h"

#include "common/date_text.h"

namespace portiva {

namespace {

constexpr int kStampLength = 23;  // yyyy.MM.dd hh:mm:ss.zzz

void PutTwoDigits(char16_t*& out, int value) {
  *out++ = char16_t(u'0' + value / 10);
  *out++ = char16_t(u'0' + value % 10);
}

// Writes DateTimeTextMs(at) into out for a four-digit year; false (nothing usable) otherwise.
bool PutStamp(char16_t* out, const QDateTime& at) {
  const QDate date = at.date();
  const QTime time = at.time();
  const int year = date.year();
  if (!at.isValid() || year < 1000 || year > 9999) return false;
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
  *out++ = u'.';
  *out++ = char16_t(u'0' + time.msec() / 100);
  PutTwoDigits(out, time.msec() % 100);
  return true;
}

}  // namespace

bool AsksForBlankLine(const QString& text) { return text.startsWith(QChar(u'\0')); }

QString ComposeLogLine(const QString& text, const QDateTime& at) {
  const bool blank = AsksForBlankLine(text);
  char16_t stamp[kStampLength];
  const bool madeByHand = PutStamp(stamp, at);
  QString line;
  line.reserve(text.size() + kStampLength + 5);
  if (blank) line += QStringLiteral("\r\n");
  line += QLatin1Char('[');
  if (madeByHand) {
    line += QStringView(stamp, kStampLength);
  } else {
    line += DateTimeTextMs(at);
  }
  line += QStringLiteral("] ");
  line += QStringView(text).mid(blank ? 1 : 0);
  return line;
}

}  // namespace portiva
