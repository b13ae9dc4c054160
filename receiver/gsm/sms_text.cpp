/*
 * Turns SMS texts into Contact ID fields. It undoes a UCS-2 hexadecimal wrapping, cuts fixed
 * positions out of a 33- or 37-character text and converts the time fields to a local date,
 * throwing std::runtime_error on non-numeric input.
 */
#include "receiver/gsm/sms_text.h"

#include <stdexcept>

#include "common/byte_text.h"
#include "common/local_time.h"

namespace portiva {

namespace {

[[noreturn]] void NotANumber(const QString& text) {
  throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

int DecimalOf(const QString& text) {
  bool ok = false;
  // An empty field or one holding letters fails the conversion and throws instead of giving 0.
  const int value = text.toInt(&ok, 10);
  if (!ok) NotANumber(text);
  return value;
}

}  // namespace

QString DecodeUcs2Hex(const QString& hex) {
  QString text;
  // Steps in groups of 4; the bound size()-1 drops a single trailing digit, for example 9 digits
  // give two characters and 10 give three.
  for (qsizetype i = 0; i < hex.size() - 1; i += 4) {
    const QString group = hex.mid(i, 4);
    if (!IsHexText(group)) NotANumber(group);
    text += QChar(group.toUInt(nullptr, 16) & 0xFFu);
  }
  return text;
}

QString DecodeSmsText(const QString& text) {
  QString result = text;
  if (result.startsWith(QLatin1String("0030"))) result = DecodeUcs2Hex(result);
  // Checked after the first decode, so a text is decoded twice when the once-decoded text still
  // begins with "0033".
  if (result.startsWith(QLatin1String("0033"))) result = DecodeUcs2Hex(result);
  return result;
}

TCidSmsFields CutCidSms(const QString& text) {
  // For 37 characters k is 4: the account grows from 4 to 8 characters and every later field moves
  // 4 places right.
  const int k = text.size() == 37 ? 4 : 0;
  // Positions of the Contact ID text, counted from 1, each moved by k after the account.
  auto cut = [&](int from, int length) { return text.mid(from - 1 + k, length); };
  TCidSmsFields f;
  f.qualifier = text.startsWith(QLatin1String("06")) ? QLatin1Char('E') : QLatin1Char('R');
  // mid(3) skips "06" or "07" and the comma, so in a 33-character text the account is at positions
  // 4 to 7, counted from 1.
  f.account = text.mid(3, 4 + k);
  f.code = cut(9, 3);
  f.group = cut(12, 2);
  f.zone = cut(14, 3);
  f.day = cut(18, 2);
  f.month = cut(20, 2);
  f.year = cut(22, 2);
  f.hour = cut(25, 2);
  f.minute = cut(27, 2);
  f.second = cut(29, 2);
  return f;
}

QDateTime SmsTimeOf(const TCidSmsFields& f) {
  const int day = DecimalOf(f.day);
  const int month = DecimalOf(f.month);
  // Only two year digits are sent; the year is always taken as 2000 plus them.
  const int year = DecimalOf(f.year) + 2000;
  const int hour = DecimalOf(f.hour);
  const int minute = DecimalOf(f.minute);
  const int second = DecimalOf(f.second);
  return LocalDateTime(year, month, day, hour, minute, second);
}

}  // namespace portiva
