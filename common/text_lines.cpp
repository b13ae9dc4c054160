/*
 * Decodes the file as Latin-1, splits at LF, and drops the empty tail after a final break and each
 * line's trailing CR.
 */
#include "common/text_lines.h"

#include "common/file_utils.h"

namespace portiva {

QStringList ReadTextLines(const QString& fileName) {
  const QByteArray bytes = ReadFileToString(fileName);
  if (bytes.isEmpty()) return {};
  QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
  if (lines.back().isEmpty()) lines.removeLast();
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  return lines;
}

}  // namespace portiva
