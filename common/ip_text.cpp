#include "common/ip_text.h"

#include <QStringList>

namespace portiva {

namespace {

bool IsPortInRange(int port) { return port > 0 && port < 65536; }

// A run of "0".."9" only (no sign, no blanks) with a value of at most 255.
bool IsOctetText(const QString& part) {
  if (part.isEmpty()) return false;
  for (const QChar c : part) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  bool ok = false;
  const uint value = part.toUInt(&ok);
  return ok && value <= 255;
}

}  // namespace

// Read without splitting: the frame path reads a unit's route at every change of it, and the UDP
// answer its address at every send.
bool ReadDottedIPv4(QStringView text, quint32& value) {
  int parts = 0;
  int digits = 0;
  quint32 part = 0;
  value = 0;
  for (const QChar c : text) {
    if (c >= u'0' && c <= u'9' && digits < 3 && !(digits == 1 && part == 0)) {
      part = part * 10 + quint32(c.unicode() - u'0');
      ++digits;
    } else if (c == u'.' && digits > 0 && parts < 3 && part <= 255) {
      value = (value << 8) | part;
      ++parts;
      part = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  if (parts != 3 || digits == 0 || part > 255) return false;
  value = (value << 8) | part;
  return true;
}

quint32 IPToInt(const QString& text) {
  if (quint32 value = 0; ReadDottedIPv4(text, value)) return value;
  const QStringList parts = text.split(QLatin1Char('.'));
  quint32 value = 0;
  for (int i = 0; i < 4; ++i) {
    const int part = i < parts.size() ? parts[i].toInt() : 0;  // toInt gives 0 for non-numbers
    value = (value << 8) | (static_cast<quint32>(part) & 0xFFu);
  }
  return value;
}

QString IntToIP(quint32 value) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(value >> 24)
      .arg((value >> 16) & 0xFFu)
      .arg((value >> 8) & 0xFFu)
      .arg(value & 0xFFu);
}

bool IsValidIP(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() < 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!IsOctetText(parts[i])) return false;
  }
  return true;
}

TIpPort SplitIPPort(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
  TIpPort result;
  result.address = colon < 0 ? trimmed : trimmed.left(colon);
  if (colon >= 0) result.port = trimmed.mid(colon + 1).toInt();  // 0 when not a number
  result.valid = IsValidIPPort(result.address, result.port);
  return result;
}

bool IsValidIPPort(const QString& address, int port) { return IsValidIP(address) && IsPortInRange(port); }

}  // namespace portiva
