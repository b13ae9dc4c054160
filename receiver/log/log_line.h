#pragma once
// The composed line of the system, command and account logs: "[yyyy.MM.dd hh:mm:ss.zzz] text".
// Pure text functions; safe from any thread.

#include <QDateTime>
#include <QString>

namespace portiva {

// A text beginning with NUL asks for a blank line before it: the NUL is dropped and the line
// starts with CR LF.
bool AsksForBlankLine(const QString& text);

// "[" + DateTimeTextMs(at) + "] " + text, with the blank-line rule.
QString ComposeLogLine(const QString& text, const QDateTime& at);

}  // namespace portiva
