/*
 * Turns one log text into journal records, each of its lines carrying the level prefix.
 */
#include "receiver/log/journal_line.h"

#include <QRegularExpression>

namespace portiva {

QByteArray JournalLines(JournalLevel level, const QString& composedLine) {
  static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\n|\r"));
  const QByteArray prefix = '<' + QByteArray::number(static_cast<int>(level)) + '>';
  QByteArray out;
  // Empty parts are skipped, so "a\r\n\r\nb" at kError gives "<3>a\n<3>b\n".
  for (const QString& line : composedLine.split(kLineBreak, Qt::SkipEmptyParts)) {
    out += prefix + line.toUtf8() + '\n';
  }
  return out;
}

}  // namespace portiva
