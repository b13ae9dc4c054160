#pragma once
// The lines of a small text file of the receiver (custom commands, event-code replacements,
// device information), as a string list loads them. Plain function; any thread.

#include <QString>
#include <QStringList>

namespace portiva {

// Lines split at LF with a CR before it dropped; the line break ending the file adds no empty line.
// Bytes are taken as Latin-1. A missing or unreadable file gives no lines.
QStringList ReadTextLines(const QString& fileName);

}  // namespace portiva
