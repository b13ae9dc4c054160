#pragma once
// Text forms of setting values shared by the old-file reader and the settings dialog: numbers,
// event code, encryption key, CID message, and the "port name or address:port" link text. Pure.

#include "receiver/config/settings_enums.h"

#include <QString>

namespace portiva {

// The trimmed text as a decimal integer; -1 when it is not one, so it falls outside every range.
int DecimalOrMinusOne(const QString& text);

// A comm-trouble event code as exactly three digits (7 gives "007").
QString EventCodeText(int code);

// 1 to 4 hexadecimal digits padded on the left with "0" to four and upper-cased ("a" gives
// "000A"); empty when the text is anything else.
QString EncryptionKeyText(const QString& text);

// Exactly eight decimal digits: event code (3), group (2), zone (3).
bool IsCidMsgText(const QString& text);

// A link given as one text: empty (no link), "address:port" (TCP) or a serial port name of 4 to 6
// characters, as older files hold them (COM3). Anything else is invalid and means no link.
struct TLinkText {
  TMsCommunicationTypeEnum type = TMsCommunicationTypeEnum::None;
  QString address;   // for IP
  int port = 0;      // for IP
  QString portName;  // for COM
  bool valid = false;
};
TLinkText ParseLinkText(const QString& text);

// A serial port as Linux names it, which the operator may also type: a kernel device name
// (ttyS0, ttyUSB0, ttyACM1) or a device path without blanks (/dev/ttyUSB0, /dev/serial/by-id/...).
bool IsLinuxSerialPortName(const QString& text);

}  // namespace portiva
