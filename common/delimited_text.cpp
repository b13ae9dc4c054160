/*
 * Scans a line once from left to right with one shared index. The quoted branch, the unquoted
 * branch and the blank skipper all advance that same index.
 */
#include "common/delimited_text.h"

namespace portiva {

namespace {

constexpr QChar kQuote = QLatin1Char('"');

// Code 0 is not counted as a blank, because the text is cut at the first NUL before scanning
// starts.
bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

}  // namespace

QStringList SplitDelimitedText(QStringView text, QChar separator) {
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text = text.left(nul);
  const qsizetype n = text.size();

  QStringList fields;
  qsizetype i = 0;
  auto skipBlanks = [&] {
    while (i < n && IsBlank(text[i])) ++i;
  };

  skipBlanks();
  while (i < n) {
    QString field;
    if (text[i] == kQuote) {
      ++i;
      while (i < n) {
        if (text[i] == kQuote) {
          // A doubled quote inside a quoted field adds one quote, so "a""b" gives a"b.
          if (i + 1 < n && text[i + 1] == kQuote) {
            field += kQuote;
            i += 2;
            continue;
          }
          ++i;  // the closing quote
          break;
        }
        field += text[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && !IsBlank(text[i]) && text[i] != separator) ++i;
      // An unquoted field ends at the first blank or separator.
      field = text.mid(start, i - start).toString();
    }
    fields << field;
    skipBlanks();
    if (i < n && text[i] == separator) {
      // For "a," the separator is the last character, so an empty field is added here. The loop
      // then ends because i has reached n.
      if (i + 1 == n) fields << QString();
      ++i;
      skipBlanks();
    }
  }
  return fields;
}

}  // namespace portiva
