#pragma once
// The log lines a headless receiver also writes to stderr for the journal: each line of a log text
// with its syslog level in front ("<3>" errors, "<5>" important, "<6>" the rest). Pure text; any thread.

#include <QByteArray>
#include <QString>

namespace portiva {

enum class JournalLevel { kError = 3, kImportant = 5, kInfo = 6 };

// One "<N>line\n" for every non-empty line of `composedLine` (CR LF, a lone LF or CR end a line),
// UTF-8; empty when there is no text.
QByteArray JournalLines(JournalLevel level, const QString& composedLine);

}  // namespace portiva
