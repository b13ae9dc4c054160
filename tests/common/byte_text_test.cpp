/*
 * Exercises the byte and text helpers: hex encoding and decoding, with and without a prefix or an
 * odd length, length-capped previews, control-byte rendering, character-class checks, cutting
 * tokens off the front of a string or byte array, big-endian packing and Windows-1252 conversion.
 * Each test feeds fixed inputs and compares exact outputs, and the error paths are checked through
 * ExpectThrowsMessage against the exact exception text. The Bytes helper lets cases spell NUL and
 * high bytes as numbers.
 */
#include "common/byte_text.h"

#include "tests/common/expect_message.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

// Each int is narrowed to char, so 0xAB becomes one byte; building from numbers avoids string
// literals that would stop at an embedded NUL.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (const int v : values) b.append(static_cast<char>(v));
  return b;
}

TEST(Hex, UpperCaseTwoCharactersPerByte) {
  EXPECT_EQ(Hex(Bytes({0x00, 0xAB})), QStringLiteral("00AB"));
  EXPECT_EQ(Hex(Bytes({0x0A, 0x1F, 0xFF})), QStringLiteral("0A1FFF"));
  EXPECT_EQ(Hex(QByteArray()), QString());
}

// The second argument caps the shown bytes, each as 2 hex characters, and the ellipsis and total
// length are added only when the input is longer: 4 MiB of FF with a cap of 66 gives 132 F
// characters and a count of 4 * 1024 * 1024 = 4194304. TextPrefix counts characters the same way.
TEST(HexPrefix, LongInputShowsItsPrefixAndTotalLength) {
  EXPECT_EQ(HexPrefix(QByteArray("\x01\xAB", 2), 2), QStringLiteral("01AB"));
  EXPECT_EQ(HexPrefix(QByteArray("\x01\xAB\x02", 3), 2), QStringLiteral("01AB... (3 bytes)"));
  EXPECT_EQ(HexPrefix(QByteArray(4 * 1024 * 1024, '\xFF'), 66), QString(132, u'F') + QStringLiteral("... (4194304 bytes)"));
  EXPECT_EQ(TextPrefix(QStringLiteral("abc"), 3), QStringLiteral("abc"));
  EXPECT_EQ(TextPrefix(QStringLiteral("abcd"), 3), QStringLiteral("abc... (4 chars)"));
}

TEST(HexDigitValue, DigitsOfEitherCaseAnd255ForTheRest) {
  EXPECT_EQ(HexDigitValue(QLatin1Char('0')), 0);
  EXPECT_EQ(HexDigitValue(QLatin1Char('9')), 9);
  EXPECT_EQ(HexDigitValue(QLatin1Char('a')), 10);
  EXPECT_EQ(HexDigitValue(QLatin1Char('F')), 15);
  // The characters just outside the digit and letter ranges ('/', ':', '@', 'G', 'g') test the
  // range edges.
  for (const char c : {'G', 'g', '/', ':', '@', ' ', '\0'}) EXPECT_EQ(HexDigitValue(QLatin1Char(c)), 255) << c;
  EXPECT_EQ(HexDigitValue(QChar(0x0661)), 255);  // a non-Latin digit is no hex digit
}

// The expected bytes for bad digits match each digit taken as its HexDigitValue, 255 when invalid,
// combined as (high << 4) | low and kept to 8 bits: "z1" gives 0xFF0 | 0x1 = 0xFF1, kept as F1,
// and "1z" gives 0x10 | 0xFF = 0xFF. The loop checks that Hex then DeHex returns the input, the
// empty array included.
TEST(DeHex, DecodesPairsWithoutRejectingBadDigits) {
  EXPECT_EQ(DeHex(QStringLiteral("")), QByteArray());
  EXPECT_EQ(DeHex(QStringLiteral("00ab1F")), Bytes({0x00, 0xAB, 0x1F}));
  EXPECT_EQ(DeHex(QStringLiteral("zz")), Bytes({0xFF}));  // invalid digits are not rejected
  EXPECT_EQ(DeHex(QStringLiteral("1zz1")), Bytes({0xFF, 0xF1}));
  EXPECT_EQ(DeHex(QByteArray("7e")), Bytes({0x7E}));     // an 8-bit text works the same
  for (const QByteArray& bytes : {Bytes({0x00, 0x01, 0x7F, 0x80, 0xFF}), QByteArray()}) {
    EXPECT_EQ(DeHex(Hex(bytes)), bytes);
  }
}

TEST(DeHex, OddLengthRaises) {
  ExpectThrowsMessage([] { DeHex(QStringLiteral("ABC")); }, "ERR in DeHex: nelyginis str to DeHex ilgis");
  ExpectThrowsMessage([] { DeHex(QByteArray("A")); }, "ERR in DeHex: nelyginis str to DeHex ilgis");
}

// Unlike DeHex, HexToBytes does not raise: an odd digit count puts the lone first digit in a byte
// of its own ("ABC" gives 0A BC), and a bad digit sets error while the bytes are still returned.
// In "0X01" the X stays a digit, so the pair "0X" decodes to FF and sets error.
TEST(HexToBytes, PrefixOddLengthAndErrorFlag) {
  struct Case {
    const char* text;
    QByteArray bytes;
    bool error;
  };
  const Case cases[] = {
      {"0x0102", Bytes({0x01, 0x02}), false},
      {"0102", Bytes({0x01, 0x02}), false},
      {"0x102", Bytes({0x01, 0x02}), false},  // odd digit count: the first digit is a byte of its own
      {"ABC", Bytes({0x0A, 0xBC}), false},
      {"0X01", Bytes({0xFF, 0x01}), true},  // only a lower-case x is a prefix
      {"0x", QByteArray(), false},
      {"0", Bytes({0x00}), false},
      {"", QByteArray(), false},
      {"0x1G", Bytes({0xFF}), true},  // the bytes come all the same
      {"0xG1", Bytes({0xF1}), true},
  };
  for (const Case& c : cases) {
    const THexBytes r = HexToBytes(QString::fromLatin1(c.text));
    EXPECT_EQ(r.bytes, c.bytes) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
  }
}

TEST(ControlCharsToText, TagsControlBytesAndDotsTheUntagged) {
  EXPECT_EQ(ControlCharsToText(Bytes({0x02, 'A', 0x03, 0x0D, 0x0A})), QStringLiteral("<SOT>A<ETX><CR><LF>"));
  EXPECT_EQ(ControlCharsToText(Bytes({0x00, 0x01, 0x14, 0x15, 0x16, 0x1B})),
            QStringLiteral("<NULL><STX><DC4><NACK><SYN><ESC>"));
  // 23..26 and 28..31 have no tag; 32 and above stay, high bytes as Latin-1.
  EXPECT_EQ(ControlCharsToText(Bytes({0x17, 0x18, 0x19, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F})), QStringLiteral("........"));
  // 0x7F is not below 32, so it passes through rather than being tagged or dotted.
  EXPECT_EQ(ControlCharsToText(Bytes({' ', '~', 0x7F, 0xE9})), QStringLiteral(" ~\x7F\u00E9"));
}

// Both renderings come from the same bytes, so 0x06 shows as <ACK> in the raw part and 06 in the
// hex part.
TEST(RawAndHex, ShowsBothRenderings) {
  EXPECT_EQ(RawAndHex(Bytes({'O', 'K', 0x06})), QStringLiteral("R:[OK<ACK>] HEX:[4F4B06]"));
}

// No tags here: only bytes 0..31 change, each to one dot, so the length is kept.
TEST(DotControlChars, ReplacesOnlyBytesBelow32) {
  EXPECT_EQ(DotControlChars(Bytes({0x00, 'a', 0x1F, 0x20, 0x7F, 0xFF})), Bytes({'.', 'a', '.', 0x20, 0x7F, 0xFF}));
}

// Each case goes through both the QByteArray and the QString overloads of IsHexText and
// IsDigitText. The byte cases place the printable range at 32..127.
TEST(CharacterClasses, HexPrintableAndDigitTexts) {
  struct Case {
    QByteArray text;
    bool hex, printable, digits;
  };
  const Case cases[] = {
      {"", false, false, true},  // only IsDigitText accepts the empty text
      {"0123", true, true, true},
      {"abcDEF", true, true, false},
      {"12 3", false, true, false},
      {"G1", false, true, false},
      {Bytes({'A', 0x7F}), false, true, false},  // 127 still counts as printable
      {Bytes({'A', 0x1F}), false, false, false},
      {Bytes({'A', 0x80}), false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHexText(c.text), c.hex) << c.text.toHex().constData();
    EXPECT_EQ(IsPrintableText(c.text), c.printable) << c.text.toHex().constData();
    EXPECT_EQ(IsDigitText(c.text), c.digits) << c.text.toHex().constData();
    const QString asText = QString::fromLatin1(c.text);
    EXPECT_EQ(IsHexText(asText), c.hex);
    EXPECT_EQ(IsDigitText(asText), c.digits);
  }
  EXPECT_FALSE(IsPrintableText(QStringLiteral("caf\u00E9")));
}

// Zeros are added in front up to the width and nothing is cut, so five digits against width 4 stay
// five.
TEST(PadZeros, PadsOnlyShortTexts) {
  EXPECT_EQ(PadZeros(QStringLiteral("7"), 4), QStringLiteral("0007"));
  EXPECT_EQ(PadZeros(QStringLiteral("12345"), 4), QStringLiteral("12345"));
  EXPECT_EQ(PadZeros(QString(), 2), QStringLiteral("00"));
}

// Each call removes the token and its separator from the front of line, so "a,,bc," yields a, then
// the empty token between the two commas, then bc, and the trailing comma leaves line empty. A
// missing or empty separator hands back the whole rest and empties the line.
TEST(FetchToken, CutsTokensOffTheFront) {
  QString line = QStringLiteral("a,,bc,");
  EXPECT_EQ(FetchToken(line, u","), QStringLiteral("a"));
  EXPECT_EQ(FetchToken(line, u","), QString());
  EXPECT_EQ(FetchToken(line, u","), QStringLiteral("bc"));
  EXPECT_EQ(line, QString());
  EXPECT_EQ(FetchToken(line, u","), QString());

  QString multi = QStringLiteral("key::value::rest");
  EXPECT_EQ(FetchToken(multi, u"::"), QStringLiteral("key"));
  EXPECT_EQ(multi, QStringLiteral("value::rest"));

  QString noSeparator = QStringLiteral("whole");
  EXPECT_EQ(FetchToken(noSeparator, u";"), QStringLiteral("whole"));
  EXPECT_TRUE(noSeparator.isEmpty());
  QString emptySeparator = QStringLiteral("whole");
  EXPECT_EQ(FetchToken(emptySeparator, u""), QStringLiteral("whole"));
  EXPECT_TRUE(emptySeparator.isEmpty());
}

// Unlike FetchToken, when no NUL is left the result is empty and the bytes stay as they are. A
// leading NUL gives an empty token and drops only that NUL.
TEST(FetchToNul, CutsAtTheFirstNulOrLeavesTheBytesAlone) {
  QByteArray bytes = Bytes({'n', 'a', 'm', 'e', 0, 'p', 0, 'q'});
  EXPECT_EQ(FetchToNul(bytes), QByteArray("name"));
  EXPECT_EQ(bytes, Bytes({'p', 0, 'q'}));
  EXPECT_EQ(FetchToNul(bytes), QByteArray("p"));
  EXPECT_EQ(FetchToNul(bytes), QByteArray());  // no NUL left
  EXPECT_EQ(bytes, QByteArray("q"));
  QByteArray leading = Bytes({0, 'x'});
  EXPECT_EQ(FetchToNul(leading), QByteArray());
  EXPECT_EQ(leading, QByteArray("x"));
}

TEST(SplitAtChar, SplitsAtTheFirstOccurrence) {
  const TTextSplit both = SplitAtChar(QStringLiteral("a=b=c"), QLatin1Char('='));
  EXPECT_EQ(both.left, QStringLiteral("a"));
  EXPECT_EQ(both.right, QStringLiteral("b=c"));
  const TTextSplit none = SplitAtChar(QStringLiteral("abc"), QLatin1Char('='));
  EXPECT_EQ(none.left, QStringLiteral("abc"));
  EXPECT_EQ(none.right, QString());
}

TEST(CutAtNul, StopsBeforeTheFirstNul) {
  EXPECT_EQ(CutAtNul(Bytes({'a', 'b', 0, 'c', 0})), QByteArray("ab"));
  EXPECT_EQ(CutAtNul(QByteArray("abc")), QByteArray("abc"));
  EXPECT_EQ(CutAtNul(Bytes({0, 'a'})), QByteArray());
}

// Only the first start marker is used, so in "<><b>" the second pair is never tried. The leading
// space in " 7" is kept: nothing is trimmed.
TEST(TextBetween, FirstStartMarkerAndTheNextEndMarkerAfterIt) {
  const QString line = QStringLiteral("0A1F:[dType= 7][dName=Gate]] [CT1=30]");
  EXPECT_EQ(TextBetween(line, u"[dType=", u"]"), QStringLiteral(" 7"));
  EXPECT_EQ(TextBetween(line, u"[dName=", u"]"), QStringLiteral("Gate"));
  EXPECT_EQ(TextBetween(line, u"[CT2=", u"]"), QString());
  EXPECT_EQ(TextBetween(QStringLiteral("]x[a=1"), u"[a=", u"]"), QString());  // "]" only before the start
  EXPECT_EQ(TextBetween(QStringLiteral("<><b>"), u"<", u">"), QString());  // empty between the first pair
}

// IntToBytesBE writes the most significant byte first, so 0x01020304 becomes 01 02 03 04.
TEST(BigEndian, IntToBytesBEAndR) {
  EXPECT_EQ(IntToBytesBE(0x01020304u), Bytes({0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(r(Bytes({0x00, 0x00, 0x01, 0x02})), 258u);
  EXPECT_EQ(r(QByteArray()), 0u);
  EXPECT_EQ(r(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})), 0xFFFFFFFFFFFFFFFEull);
  for (const quint32 v : {0u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(r(IntToBytesBE(v)), v);
}

// All 256 byte values decode and encode back to the same bytes. The two characters between a and b
// have no code-page byte, and each becomes one question mark.
TEST(Windows1252, EveryByteComesBackAndWhatTheCodePageLacksBecomesAQuestionMark) {
  QByteArray all(256, '\0');
  for (int b = 0; b < 256; ++b) all[b] = char(b);
  const QString text = FromWindows1252(all);
  EXPECT_EQ(text[0x80], QChar(0x20AC));  // the euro sign
  EXPECT_EQ(text[0xE9], QChar(0x00E9));
  EXPECT_EQ(ToWindows1252(text), all);
  EXPECT_EQ(ToWindows1252(QString::fromUtf8("a\xD0\x96\xF0\x9F\x98\x80" "b")), QByteArray("a??b"));
}

TEST(BigEndian, RRaisesForNineBytesOrMore) {
  ExpectThrowsMessage([] { r(QByteArray(9, '\0')); }, "Error in func r(s:string), len(s)=9");
  ExpectThrowsMessage([] { r(QByteArray(20, 'x')); }, "Error in func r(s:string), len(s)=20");
}

}  // namespace
}  // namespace portiva
