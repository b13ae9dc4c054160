/*
 * Turns setting texts into checked values: decimals, three-digit event codes, padded hexadecimal
 * keys, eight-digit CID messages and GSM link texts. Each function only reads its argument.
 */
#include "receiver/config/settings_text.h"

#include "common/frame_fields.h"
#include "common/ip_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace portiva {

int DecimalOrMinusOne(const QString& text) {
  bool ok = false;
  // Trims, then parses in base 10: " 42 " gives 42 and "4x" gives -1, and a written "-1" also
  // gives -1.
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : -1;
}

QString EventCodeText(int code) { return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')); }

QString EncryptionKeyText(const QString& text) {
  const auto isHex = [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
  };
  if (text.isEmpty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), isHex)) return QString();
  // Upper-cases, then pads on the left, so "b6" gives "00B6".
  return text.toUpper().rightJustified(4, QLatin1Char('0'));
}

bool IsCidMsgText(const QString& text) {
  // The same test units' Contact ID digits pass, with a leading qualifier digit.
  return IsCidDigits(QByteArray("1") + text.toLatin1());
}

bool IsLinuxSerialPortName(const QString& text) {
  // A kernel name needs letters and then digits after "tty", so ttyUSB0 passes and ttyUSB does
  // not.
  static const QRegularExpression kDeviceName(QStringLiteral("^tty[A-Za-z]+[0-9]+$"));
  static const QRegularExpression kDevicePath(QStringLiteral("^/[^\\s]+$"));
  return kDeviceName.match(text).hasMatch() || kDevicePath.match(text).hasMatch();
}

TLinkText ParseLinkText(const QString& text) {
  TLinkText link;
  if (text.isEmpty()) {
    link.valid = true;
    return link;
  }
  const TIpPort ipPort = SplitIPPort(text);
  if (ipPort.valid) {
    link.type = TMsCommunicationTypeEnum::IP;
    link.address = ipPort.address;
    link.port = ipPort.port;
    link.valid = true;
  } else if (text.size() >= 4 && text.size() <= 6) {
    link.type = TMsCommunicationTypeEnum::COM;
    link.portName = text;
    link.valid = true;
  }
  return link;
}

}  // namespace portiva
