/*
 * Builds the timestamped log line, turning a leading NUL into a CR LF ahead of the stamp.
 */
#include "receiver/log/log_line.h"

#include "common/date_text.h"

namespace portiva {

namespace {

constexpr int kStampLength = 23;  // yyyy.MM.dd hh:mm:ss.zzz

}  // namespace

bool AsksForBlankLine(const QString& text) { return text.startsWith(QChar(u'\0')); }

QString ComposeLogLine(const QString& text, const QDateTime& at) {
  const bool blank = AsksForBlankLine(text);
  char16_t stamp[kStampLength];
  const bool madeByHand = PutDateTimeText(stamp, at, true);
  QString line;
  // The extra five are for CR LF, "[" and "] ".
  line.reserve(text.size() + kStampLength + 5);
  if (blank) line += QStringLiteral("\r\n");
  line += QLatin1Char('[');
  // The text comes from DateTimeTextMs when PutDateTimeText reports that it did not fill the
  // 23-character buffer.
  if (madeByHand) {
    line += QStringView(stamp, kStampLength);
  } else {
    line += DateTimeTextMs(at);
  }
  line += QStringLiteral("] ");
  // Drops the NUL that asked for the blank line.
  line += QStringView(text).mid(blank ? 1 : 0);
  return line;
}

}  // namespace portiva
