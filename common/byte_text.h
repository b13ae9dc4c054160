#pragma once
// Byte-string and text helpers: hex conversion, log rendering of raw protocol bytes, character-class
// checks, token cutting and big-endian packing. Plain functions without state; safe from any thread.

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace portiva {

// Parameters typed QAnyStringView take a QString or a QByteArray alike; an 8-bit text is examined
// byte by byte, a QString by its UTF-16 units.

// Upper-case hex, two characters per byte, no separators (0x0A 0x1F -> "0A1F").
QString Hex(QByteArrayView bytes);

// Outside input in a log line: Hex of at most the first maxBytes, and for longer input the prefix
// followed by "... (<total> bytes)", so that no peer decides how long a line grows.
QString HexPrefix(QByteArrayView bytes, qsizetype maxBytes);
// The same for a text: at most maxChars characters, then "... (<total> chars)".
QString TextPrefix(const QString& text, qsizetype maxChars);

// 0..9 for "0".."9", 10..15 for "A".."F" and "a".."f", 255 for anything else.
quint8 HexDigitValue(QChar c);

// Each pair of characters gives one byte, HexDigitValue(first) shifted up 4 bits or-ed with
// HexDigitValue(second), kept to 8 bits; invalid digits are not reported ("zz" gives 0xFF, so does
// "1z"; "z1" gives 0xF1). Empty gives empty.
// Throws std::runtime_error("ERR in DeHex: nelyginis str to DeHex ilgis") for an odd length.
QByteArray DeHex(QAnyStringView hex);

struct THexBytes {
  QByteArray bytes;
  bool error = false;  // some digit was not hexadecimal; the bytes are produced all the same
};

// Like DeHex, but skips a leading "0x" (lower-case x only) and takes an odd number of digits by
// letting the first digit alone form the first byte.
THexBytes HexToBytes(QAnyStringView hex);

// Printable rendering for the logs: control bytes become tags such as "<ETX>" or "<CR>" (1 is
// "<STX>", 2 is "<SOT>", 21 is "<NACK>"), untagged bytes below 32 become ".", others stay (Latin-1).
QString ControlCharsToText(QByteArrayView bytes);

// "R:[<ControlCharsToText>] HEX:[<Hex>]".
QString RawAndHex(QByteArrayView bytes);

// A copy with every byte below 32 replaced by ".".
QByteArray DotControlChars(QByteArrayView bytes);

bool IsHexText(QAnyStringView text);        // non-empty, hex digits only (either case)
bool IsPrintableText(QAnyStringView text);  // non-empty, every unit in 32..127
bool IsDigitText(QAnyStringView text);      // "0".."9" only; empty gives true

// The text with "0" put in front until it is at least width long.
QString PadZeros(const QString& text, int width);

// Cuts the part before the first separator off the front of text and returns it; text also loses the
// separator. Without a separator (an empty one counts as absent) the whole text is returned and text
// becomes empty.
QString FetchToken(QString& text, QStringView separator);

// Cuts the part before the first NUL off the front of bytes and returns it; bytes also loses the NUL.
// Without a NUL the result is empty and bytes stays as it is.
QByteArray FetchToNul(QByteArray& bytes);

struct TTextSplit {
  QString left;
  QString right;
};

// Left and right of the first c; without c, left is the whole text and right is empty.
TTextSplit SplitAtChar(const QString& text, QChar c);

// The bytes up to (not including) the first NUL, or all of them.
QByteArray CutAtNul(QByteArrayView bytes);

// The text between the first start marker and the next end marker after it; empty when either is missing.
QString TextBetween(const QString& text, QStringView start, QStringView end);

// 4 bytes, most significant first.
QByteArray IntToBytesBE(quint32 value);

// Up to 8 bytes read as an unsigned number, first byte most significant; empty gives 0.
// Throws std::runtime_error("Error in func r(s:string), len(s)=<n>") for 9 or more bytes.
quint64 r(QByteArrayView bytes);

// Windows-1252, the code page of the files older Windows installations wrote. Every byte 0..255
// has a character of its own (the five unassigned ones their C1 control), so text decoded here
// encodes back to the same bytes.
QString FromWindows1252(QByteArrayView bytes);
// A character outside the code page becomes "?".
QByteArray ToWindows1252(QStringView text);

}  // namespace portiva
