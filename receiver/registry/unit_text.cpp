/*
 * Turns unit field values into the texts shown for them.
 */
#include "receiver/registry/unit_text.h"

namespace portiva {

QString ChannelName(int channel) {
  switch (channel) {
    case 1: return QStringLiteral("TCP");
    case 2: return QStringLiteral("UDP");
    case 3: return QStringLiteral("SMS");
    default: return QStringLiteral("Unkn");
  }
}

// Level 3 gives '3', while 7 gives '0', the same as level 0.
char GsmLevelChar(unsigned level) { return level <= 4 ? char('0' + level) : '0'; }

QString FirmwareText(QByteArrayView raw) {
  // The bytes are cast to quint8 so that a value such as 0xC8 prints as 200, not as a negative
  // number.
  if (raw.size() != 3) return {};
  return QStringLiteral("%1.%2.%3")
      .arg(quint8(raw[0]))
      .arg(quint8(raw[1]))
      .arg(quint8(raw[2]));
}

}  // namespace portiva
