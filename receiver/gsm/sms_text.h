#pragma once
// The SMS texts units send: UCS-2 hexadecimal decoding and the fields of a Contact ID text of 33
// or 37 characters. Pure functions; safe from any thread. Unreadable input raises std::runtime_error.

#include <QDateTime>
#include <QString>

namespace portiva {

// UCS-2 written in hexadecimal, 4 digits per character; each character keeps its code's low byte.
// A last group of 2 or 3 digits still counts; a single digit left over is dropped. A group that is
// not hexadecimal raises "'<group>' is not a valid integer value".
QString DecodeUcs2Hex(const QString& hex);

// The intake's decoding: a text beginning "0030" is decoded, then a text (decoded or not) beginning
// "0033" is decoded.
QString DecodeSmsText(const QString& text);

// The fields of a Contact ID text: "06" or "07", a comma, the account of 4 characters (33-character
// text) or 8 (37), then event code, group, zone and the time as day, month, year, hour, minute, second.
struct TCidSmsFields {
  QChar qualifier;  // 'E' for "06", 'R' for "07"
  QString account;
  QString code;
  QString group;
  QString zone;
  QString day, month, year, hour, minute, second;
};

// Cuts the fields of a text of 33 or 37 characters (other lengths: undefined).
TCidSmsFields CutCidSms(const QString& text);

// The SMS time (the year counted from 2000). A field that is not a decimal number raises
// "'<field>' is not a valid integer value"; an impossible date or time gives an invalid QDateTime.
QDateTime SmsTimeOf(const TCidSmsFields& fields);

}  // namespace portiva
