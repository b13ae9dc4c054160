/*
 * Converts between raw bytes and text for protocol handling and log lines: hex encoding and
 * decoding, control-byte rendering, character-class checks, token cutting, big-endian packing and
 * Windows-1252 conversion. The hex readers and checks first turn any QAnyStringView into a vector
 * of unit codes (Codes), then into digit values (DigitValues), so byte and UTF-16 input take the
 * same path. A digit value of 255 marks a non-digit, and PairByte folds it into the output instead
 * of rejecting it. The only stored state is the reverse Windows-1252 table that ToWindows1252
 * builds on its first call.
 */
#include "common/byte_text.h"

#include <QHash>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace portiva {

namespace {

// The value DigitValue returns for a non-hex code; it fits a quint8 and lies outside 0..15, so the
// checks and the HexToBytes error search compare against it.
constexpr quint8 kNoDigit = 255;

// The code of one unit of any view QAnyStringView::visit hands over: a byte or a UTF-16 unit.
template <typename C>
uint CodeOf(C c) {
  // QChar units give their UTF-16 value. Byte units are cast through unsigned char, so bytes
  // 128..255 do not turn negative and sign-extend into huge uint values.
  if constexpr (std::is_same_v<std::remove_cv_t<C>, QChar>) {
    return c.unicode();
  } else {
    return static_cast<unsigned char>(c);
  }
}

quint8 DigitValue(uint code) {
  if (code >= '0' && code <= '9') return static_cast<quint8>(code - '0');
  if (code >= 'A' && code <= 'F') return static_cast<quint8>(code - 'A' + 10);
  if (code >= 'a' && code <= 'f') return static_cast<quint8>(code - 'a' + 10);
  return kNoDigit;
}

// The high digit shifted in, the low one or-ed: the same as 16 * high + low for real digits, and an
// invalid low digit (255) gives 0xFF, so "zz" decodes to 0xFF.
char PairByte(quint8 high, quint8 low) { return static_cast<char>(((high << 4) | low) & 0xFF); }

// The code of every unit, in order.
std::vector<uint> Codes(QAnyStringView text) {
  std::vector<uint> codes;
  // text.size() counts units in whatever encoding the view holds, which matches the number of
  // codes pushed below, so the reserve is exact.
  codes.reserve(static_cast<size_t>(text.size()));
  text.visit([&](auto view) {
    for (const auto c : view) codes.push_back(CodeOf(c));
  });
  return codes;
}

// The digit values of every unit, in order.
std::vector<quint8> DigitValues(const std::vector<uint>& codes) {
  std::vector<quint8> values;
  values.reserve(codes.size());
  for (const uint c : codes) values.push_back(DigitValue(c));
  return values;
}

// True for empty text. That is why IsHexText and IsPrintableText reject emptiness themselves, and
// why IsDigitText accepts it.
template <typename Pred>
bool AllUnits(QAnyStringView text, Pred pred) {
  const std::vector<uint> codes = Codes(text);
  return std::all_of(codes.begin(), codes.end(), pred);
}

// Pairs of digit values from index `from` on, one byte each.
void AppendPairs(const std::vector<quint8>& digits, size_t from, QByteArray& bytes) {
  // The test i + 1 < size stops before a trailing lone digit, so an odd count drops it; for digits
  // 1,2,3 from 0 the result is the single byte 0x12.
  for (size_t i = from; i + 1 < digits.size(); i += 2) bytes.append(PairByte(digits[i], digits[i + 1]));
}

// Tags of the control bytes 0..31; nullptr where the byte has none and becomes ".".
constexpr std::array<const char*, 32> kControlTags = {
    "<NULL>", "<STX>", "<SOT>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",   // 0..7
    "<BS>",   "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",    // 8..15
    "<DLE>",  "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NACK>", "<SYN>", nullptr,  // 16..23
    nullptr,  nullptr, nullptr, "<ESC>", nullptr, nullptr, nullptr, nullptr,   // 24..31
};

}  // namespace

// The high nibble and then the low nibble index the digit table, so 0xA5 becomes "A5".
QString Hex(QByteArrayView bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  QString text;
  text.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    text.append(QLatin1Char(kDigits[u >> 4])).append(QLatin1Char(kDigits[u & 0x0F]));
  }
  return text;
}

QString HexPrefix(QByteArrayView bytes, qsizetype maxBytes) {
  // Input of exactly maxBytes is shown whole, with no suffix.
  if (bytes.size() <= maxBytes) return Hex(bytes);
  return Hex(bytes.first(maxBytes)) + QStringLiteral("... (%1 bytes)").arg(bytes.size());
}

QString TextPrefix(const QString& text, qsizetype maxChars) {
  if (text.size() <= maxChars) return text;
  return text.first(maxChars) + QStringLiteral("... (%1 chars)").arg(text.size());
}

quint8 HexDigitValue(QChar c) { return DigitValue(c.unicode()); }

QByteArray DeHex(QAnyStringView hex) {
  // The length tested is the view's unit count, so a UTF-8 text is judged by its byte length.
  if (hex.size() % 2 != 0) throw std::runtime_error("ERR in DeHex: nelyginis str to DeHex ilgis");
  QByteArray bytes;
  bytes.reserve(hex.size() / 2);
  AppendPairs(DigitValues(Codes(hex)), 0, bytes);
  return bytes;
}

THexBytes HexToBytes(QAnyStringView hex) {
  const std::vector<uint> codes = Codes(hex);
  // Only a lower-case x counts as a prefix. "0X12" is read as four digits: the X sets error, and
  // the result is FF 12.
  const bool prefixed = codes.size() >= 2 && codes[0] == '0' && codes[1] == 'x';
  const std::vector<quint8> digits = DigitValues(codes);
  size_t from = prefixed ? 2 : 0;
  THexBytes result;
  // The search starts after any prefix, so the "0x" itself is never flagged; the flag does not
  // stop the decoding below.
  result.error = std::find(digits.begin() + static_cast<std::ptrdiff_t>(from), digits.end(), kNoDigit) != digits.end();
  // With an odd count, the first digit alone forms a byte with a zero high nibble and from moves
  // past it; "0xABC" gives 0A BC. "0x" alone gives empty bytes and no error.
  if ((digits.size() - from) % 2 != 0) result.bytes.append(PairByte(0, digits[from++]));
  AppendPairs(digits, from, result.bytes);
  return result;
}

QString ControlCharsToText(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    // Every byte from 32 up, including 127 and 128..255, is appended as the Latin-1 character of
    // the same value.
    if (u >= 32) {
      text.append(QChar(u));  // Latin-1
    } else if (kControlTags[u] != nullptr) {
      text.append(QLatin1String(kControlTags[u]));
    } else {
      text.append(QLatin1Char('.'));
    }
  }
  return text;
}

QString RawAndHex(QByteArrayView bytes) {
  return QStringLiteral("R:[%1] HEX:[%2]").arg(ControlCharsToText(bytes), Hex(bytes));
}

QByteArray DotControlChars(QByteArrayView bytes) {
  QByteArray copy = bytes.toByteArray();
  for (char& b : copy) {
    // The comparison is unsigned, so bytes 128..255 stay unchanged.
    if (static_cast<unsigned char>(b) < 32) b = '.';
  }
  return copy;
}

bool IsHexText(QAnyStringView text) {
  return !text.isEmpty() && AllUnits(text, [](uint c) { return DigitValue(c) != kNoDigit; });
}

bool IsPrintableText(QAnyStringView text) {
  // DEL (127) is accepted. Each byte of a UTF-8 view is a unit of its own, so any non-ASCII
  // character fails.
  return !text.isEmpty() && AllUnits(text, [](uint c) { return c >= 32 && c <= 127; });
}

bool IsDigitText(QAnyStringView text) {
  return AllUnits(text, [](uint c) { return c >= '0' && c <= '9'; });
}

QString PadZeros(const QString& text, int width) { return text.rightJustified(width, QLatin1Char('0')); }

QString FetchToken(QString& text, QStringView separator) {
  // QString::indexOf finds an empty separator at index 0. Treating it as absent avoids returning
  // an empty token on every call while never shortening the text.
  const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
  if (at < 0) return std::exchange(text, QString());
  const QString token = text.left(at);
  text.remove(0, at + separator.size());
  return token;
}

QByteArray FetchToNul(QByteArray& bytes) {
  const qsizetype at = bytes.indexOf('\0');
  // Without a NUL nothing is consumed. A leading NUL also returns an empty part, but in that case
  // it does remove the NUL.
  if (at < 0) return {};
  const QByteArray part = bytes.left(at);
  bytes.remove(0, at + 1);
  return part;
}

TTextSplit SplitAtChar(const QString& text, QChar c) {
  const qsizetype at = text.indexOf(c);
  if (at < 0) return {text, QString()};
  return {text.left(at), text.mid(at + 1)};
}

QByteArray CutAtNul(QByteArrayView bytes) {
  const qsizetype at = bytes.indexOf('\0');
  return (at < 0 ? bytes : bytes.first(at)).toByteArray();
}

QString TextBetween(const QString& text, QStringView start, QStringView end) {
  const qsizetype from = text.indexOf(start);
  if (from < 0) return {};
  const qsizetype inner = from + start.size();
  // The end marker is searched only after the start marker, so "a[b]c" with "[" and "]" gives "b",
  // and an end that comes only before the start gives empty.
  const qsizetype to = text.indexOf(end, inner);
  if (to < 0) return {};
  return text.mid(inner, to - inner);
}

QByteArray IntToBytesBE(quint32 value) {
  QByteArray bytes(4, Qt::Uninitialized);
  // qToBigEndian writes straight into the buffer: 0x01020304 becomes 01 02 03 04.
  qToBigEndian(value, bytes.data());
  return bytes;
}

quint64 r(QByteArrayView bytes) {
  if (bytes.size() > 8) {
    throw std::runtime_error("Error in func r(s:string), len(s)=" + std::to_string(bytes.size()));
  }
  quint64 value = 0;
  // Each byte shifts the value 8 bits left, so bytes 01 02 give 0x0102 = 258. The 8-byte limit
  // above keeps the shifts within 64 bits.
  for (const char b : bytes) value = (value << 8) | static_cast<unsigned char>(b);
  return value;
}

namespace {
constexpr const char* kWindows1252 = "windows-1252";
}  // namespace

QString FromWindows1252(QByteArrayView bytes) {
  QStringDecoder decoder(kWindows1252);
  // isValid is false when the running Qt offers no converter under this name.
  if (!decoder.isValid()) throw std::runtime_error("Error in FromWindows1252: no windows-1252 codec");
  return decoder(bytes);
}

QByteArray ToWindows1252(QStringView text) {
  // The encoder puts SUB (0x1A) for what the code page lacks; Windows puts "?", so map each
  // character through the decoder's own table instead.
  static const QHash<char32_t, char> kByteOf = [] {
    // Built once, from a decode of all 256 byte values; each decoded character maps back to its
    // byte. Should two bytes decode to the same character, insert keeps the later one. If
    // FromWindows1252 throws, the static is not initialized and the next call tries again.
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = char(b);
    const QList<uint> chars = FromWindows1252(all).toUcs4();
    QHash<char32_t, char> table;
    for (int b = 0; b < 256; ++b) table.insert(char32_t(chars[b]), char(b));
    return table;
  }();
  QByteArray out;
  // toUcs4 joins surrogate pairs, so a character outside the BMP takes a single lookup and becomes
  // a single "?".
  for (const uint c : text.toUcs4()) out.append(kByteOf.value(char32_t(c), '?'));
  return out;
}

}  // namespace portiva
