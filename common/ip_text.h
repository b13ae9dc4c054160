#pragma once
// IPv4 address texts: dotted text <-> 32-bit value, and the checks of "address" and "address:port".
// Plain functions without state; safe from any thread.

#include <QString>
#include <QtGlobal>

namespace portiva {

// a.b.c.d -> a*2^24 + b*2^16 + c*2^8 + d. Each part is read as a decimal number (0 when it is not
// one) and cut to its low 8 bits; missing parts count as 0. No further checking.
quint32 IPToInt(const QString& text);

// Strict plain dotted text, as the system prints an address: four parts of one to three digits,
// each 0..255 without a leading zero, nothing else (no blanks). On false, value means nothing.
bool ReadDottedIPv4(QStringView text, quint32& value);

// "%d.%d.%d.%d", most significant byte first.
QString IntToIP(quint32 value);

// After trimming, the first four "."-separated parts must each be a decimal number 0..255.
// Whatever follows a fourth "." is not examined ("1.2.3.4.5" is valid).
bool IsValidIP(const QString& text);

struct TIpPort {
  QString address;
  int port = 0;
  bool valid = false;
};

// "address:port": trimmed, split at the first ":", port read as decimal (0 when not a number).
// Valid when IsValidIP(address) and 0 < port < 65536. Without ":" the whole text is the address.
TIpPort SplitIPPort(const QString& text);

// IsValidIP(address) and 0 < port < 65536.
bool IsValidIPPort(const QString& address, int port);

}  // namespace portiva
