/*
 * Splits the bytes a receiver sends into complete Contact ID lines or SIA frames, then parses each
 * one with a regular expression into TCidLine or TSiaMessage, which can describe themselves as
 * text. The caller appends new bytes to a buffer and calls a Take function. Complete pieces leave
 * the buffer and a trailing partial piece stays behind for the next call. SiaAnswer builds the
 * station's reply from a decoded message, using the receiver's own framing functions.
 */
#include "tools/stationsim/station_decode.h"

#include <QRegularExpression>

#include "receiver/station/sia_format.h"

namespace portiva::stationsim {
namespace {

constexpr char kDc4 = 0x14;

// Cuts at each end byte in turn; bytes after the last end byte stay in the buffer. For example,
// "ab", DC4, "cd" gives ["ab"] and leaves "cd" behind.
QList<QByteArray> TakeUntil(QByteArray& buffer, char end, bool keepEnd) {
  QList<QByteArray> pieces;
  qsizetype at;
  while ((at = buffer.indexOf(end)) >= 0) {
    pieces.append(buffer.first(keepEnd ? at + 1 : at));
    buffer.remove(0, at + 1);
  }
  return pieces;
}

}  // namespace

QList<QByteArray> TakeCidLines(QByteArray& buffer) { return TakeUntil(buffer, kDc4, false); }

QList<QByteArray> TakeSiaFrames(QByteArray& buffer) {
  QList<QByteArray> frames = TakeUntil(buffer, '\r', true);
  for (QByteArray& f : frames) {
    const qsizetype lf = f.indexOf('\n');
    // The kept piece starts at the LF. A frame with no LF is kept whole and is then refused by
    // DecodeSiaFrame, whose layout must start with LF.
    f = lf >= 0 ? f.mid(lf) : f;  // whatever came before the LF is noise
  }
  return frames;
}

QString TCidLine::Text() const {
  if (heartbeat) return QStringLiteral("heartbeat");
  if (!valid) return QStringLiteral("not a Contact ID line");
  return QStringLiteral("R%1 L%2 account %3 %4 group %5 zone %6")
      .arg(receiver, 2, 10, QLatin1Char('0'))
      .arg(line)
      .arg(account, qualifiedEvent, group, zone);
}

TCidLine DecodeCidLine(QByteArrayView bytes) {
  static const QRegularExpression event(
      QStringLiteral("^5(\\d\\d)(\\d) 18([0-9A-Fa-f]{4,})([ER]\\d{3})(\\w{2})(\\w{3})$"));
  static const QRegularExpression heartbeat(QStringLiteral("^1011 +@ *$"));
  // The receiver's own ACK to a station request can come just before a line.
  while (!bytes.isEmpty() && quint8(bytes.front()) < 0x20) bytes = bytes.sliced(1);
  // Latin-1 turns each byte into one character, so the patterns see the bytes unchanged.
  const QString text = QString::fromLatin1(bytes);
  TCidLine c;
  if (heartbeat.match(text).hasMatch()) {
    // A heartbeat counts as valid, which is what makes the simulator acknowledge it.
    c.valid = c.heartbeat = true;
    return c;
  }
  const QRegularExpressionMatch m = event.match(text);
  // A line that does not match comes back with valid false and empty fields.
  if (!m.hasMatch()) return c;
  c.valid = true;
  c.receiver = m.captured(1).toInt();
  c.line = m.captured(2).toInt();
  c.account = m.captured(3);
  c.qualifiedEvent = m.captured(4);
  c.group = m.captured(5);
  c.zone = m.captured(6);
  return c;
}

QString TSiaMessage::Text() const {
  // The sequence is padded to four digits; the receiver and line are shown in uppercase hex, as
  // they appear in the route.
  QString t = QStringLiteral("%1 seq %2 R%3 L%4 account %5 [%6]")
                  .arg(id)
                  .arg(sequence, 4, 10, QLatin1Char('0'))
                  .arg(QString::number(receiver, 16).toUpper(), QString::number(line, 16).toUpper(), account, data);
  if (!crcOk) t += QStringLiteral("  (CRC WRONG)");
  if (!lengthOk) t += QStringLiteral("  (LENGTH WRONG)");
  return t;
}

TSiaMessage DecodeSiaFrame(QByteArrayView frame) {
  // The frame is LF, four hex digits of CRC, four hex digits of length, then group 3 running from
  // the opening quote through "]" and anything after it, then CR. Group 3 is exactly the part the
  // CRC and length cover. DotMatchesEverything lets bytes after "]" include line breaks.
  static const QRegularExpression layout(QStringLiteral(
      "^\\n([0-9A-Fa-f]{4})([0-9A-Fa-f]{4})(\"([^\"]*)\"(\\d{4})(?:R([0-9A-Fa-f]+))?(?:L([0-9A-Fa-f]+))?#([^\\[]*)\\[([^\\]]*)\\].*)\\r$"),
      QRegularExpression::DotMatchesEverythingOption);
  TSiaMessage s;
  const QRegularExpressionMatch m = layout.match(QString::fromLatin1(frame));
  // On no match the id stays empty, which the simulator treats as an unreadable frame.
  if (!m.hasMatch()) return s;
  const QByteArray part = m.captured(3).toLatin1();
  s.crcOk = m.captured(1).toUShort(nullptr, 16) == Crc16Arc(part);
  // The length is in hex and counts bytes, so a 50-byte part needs the length field "0032".
  s.lengthOk = m.captured(2).toInt(nullptr, 16) == part.size();
  s.id = m.captured(4);
  s.sequence = m.captured(5).toInt();
  // A missing R or L group captures an empty string, which converts to 0.
  s.receiver = m.captured(6).toInt(nullptr, 16);
  s.line = m.captured(7).toInt(nullptr, 16);
  s.account = m.captured(8);
  s.data = m.captured(9);
  return s;
}

QByteArray SiaAnswer(const TSiaMessage& message, bool ack) {
  // The answer repeats the message's route, account and sequence, with empty data brackets.
  const QByteArray body = SiaRoute(message.receiver, message.line) + '#' + message.account.toLatin1() + "[]";
  return SiaFrame(SiaMessagePart(ack ? "ACK" : "NAK", message.sequence, body));
}

}  // namespace portiva::stationsim
