/*
 * Joins a name and a finished frame into a "name=frame" buffer entry, and splits such entries back
 * apart at the first "=".
 */
#include "receiver/panel/command_buffer.h"

namespace portiva {

QString CommandBufferEntry(const QString& name, const QByteArray& frame) {
  return name + QLatin1Char('=') + QString::fromLatin1(frame);
}

TBufferedCommand ParseCommandBufferEntry(const QString& entry) {
  const qsizetype eq = entry.indexOf(QLatin1Char('='));
  // An entry without "=" is all name, with an empty frame.
  if (eq < 0) return {entry, {}};
  return {entry.left(eq), entry.mid(eq + 1).toLatin1()};
}

}  // namespace portiva
