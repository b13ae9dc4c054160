#pragma once
// The splitter for comma- or "="-separated lines (whitelist files, modem listings, setting lines).
// A plain function without state; safe from any thread.

#include <QChar>
#include <QStringList>
#include <QStringView>

namespace portiva {

// Splits a line into fields:
// - fields are separated by `separator`;
// - a field that begins with a double quote runs to the closing double quote (two double quotes
//   inside stand for one) and loses its quotes; text right after the closing quote starts a new field;
//   a quote that is never closed runs to the end of the line;
// - outside quotes, blanks and control characters (codes 1 to 32) also end a field and are skipped;
// - an empty field between two separators stays, and a separator at the very end adds an empty
//   last field; a line of nothing but blanks gives no field at all;
// - a NUL character ends the line.
QStringList SplitDelimitedText(QStringView text, QChar separator);

}  // namespace portiva
