/*
 * Builds SIA DC-09 frames and reads the station's answers. Outgoing text is assembled inside out:
 * SiaRoute gives the route, SiaMessagePart wraps identifier, sequence and body, and SiaFrame adds
 * CRC, length and the LF and CR around them. Answers are read with lookaround patterns that are
 * compiled once on first use and then only read.
 */
#include "receiver/station/sia_format.h"

#include "receiver/station/pcre_search.h"

namespace portiva {

namespace {

// Leading and trailing blanks and control characters go (the LF and CR of a frame with them).
QByteArrayView TrimBlanks(QByteArrayView text) {
  while (!text.isEmpty() && static_cast<unsigned char>(text.front()) <= ' ') text = text.sliced(1);
  while (!text.isEmpty() && static_cast<unsigned char>(text.back()) <= ' ') text.chop(1);
  return text;
}

int NumberOf(const QByteArray& digits, int base) {
  bool ok = false;
  const int value = digits.toInt(&ok, base);
  // An empty or non-numeric match reads as 0, so a block without an R field gives receiver 0.
  return ok ? value : 0;
}

QByteArray Hex4(quint16 value) { return QByteArray::number(value, 16).toUpper().rightJustified(4, '0'); }

struct Patterns {
  TPcreSearch account{R"((?<=#)(?:[0-9,A-F,a-f]){3,16}(?=\[))"};
  TPcreSearch receiver{R"((?<=R)(?:[0-9]){0,6}(?=L))"};
  TPcreSearch line{R"((?<=L)(?:[0-9]){1,6}(?=#))"};
  TPcreSearch nullSeq{R"((?<="NULL")(?:[0-9]+))"};
  TPcreSearch ackSeq{R"((?<="ACK")(?:[0-9]+))"};
  TPcreSearch nakSeq{R"((?<="NAK")(?:[0-9]+){4})"};
  TPcreSearch duhSeq{R"((?<="DUH")(?:[0-9]+))"};
  TPcreSearch rspSeq{R"((?<="RSP")(?:[0-9]+){4})"};
};

const Patterns& AnswerPatterns() {
  // A function-local static, built by the first call under the language's guarantee of one
  // initialisation.
  static const Patterns patterns;  // compiled once, read-only afterwards
  return patterns;
}

}  // namespace

quint16 Crc16Arc(QByteArrayView bytes) {
  quint16 crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // Reflected form: the byte enters the low bits, and each shift drops the lowest bit, folding
    // in 0xA001 when that bit was set.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
  }
  return crc;
}

QByteArray SiaMessagePart(QByteArrayView identifier, int sequence, QByteArrayView body) {
  return '"' + identifier.toByteArray() + '"' + QByteArray::number(sequence).rightJustified(4, '0') +
         body.toByteArray();
}

QByteArray SiaFrame(QByteArrayView messagePart) {
  // CRC and length cover the message part only, not the LF or the CR; a part of 21 bytes gives the
  // length field 0015.
  return '\n' + Hex4(Crc16Arc(messagePart)) + Hex4(quint16(messagePart.size())) + messagePart.toByteArray() + '\r';
}

QByteArray SiaRoute(qint32 receiverNumber, qint32 lineNumber) {
  const QByteArray line = 'L' + QByteArray::number(lineNumber, 16).toUpper();
  return receiverNumber > 0 ? 'R' + QByteArray::number(receiverNumber, 16).toUpper() + line : line;
}

TSiaAnswer ReadSiaAnswer(QByteArrayView chunk) {
  const Patterns& p = AnswerPatterns();
  const QByteArrayView text = TrimBlanks(chunk);
  TSiaAnswer answer;
  answer.Account = QString::fromLatin1(p.account.FirstMatch(text));
  answer.ReceiverNumber = NumberOf(p.receiver.FirstMatch(text), 16);
  answer.LineNumber = NumberOf(p.line.FirstMatch(text), 16);
  // Once the LF is trimmed, the block starts with the CRC field; text that is not hex reads as 0.
  answer.Crc = quint16(NumberOf(text.first(qMin<qsizetype>(4, text.size())).toByteArray(), 16));
  if (answer.Account.isEmpty()) return answer;

  struct Word {
    const char* word;
    TSiaAnswerKind kind;
    const TPcreSearch& sequence;
  };
  const Word words[] = {{"NULL", TSiaAnswerKind::Null, p.nullSeq},
                        {"ACK", TSiaAnswerKind::Ack, p.ackSeq},
                        {"NAK", TSiaAnswerKind::Nak, p.nakSeq},
                        {"DUH", TSiaAnswerKind::Duh, p.duhSeq},
                        {"RSP", TSiaAnswerKind::Rsp, p.rspSeq}};
  for (const Word& w : words) {
    if (text.contains(QByteArrayView(w.word))) {
      answer.Kind = w.kind;
      answer.Sequence = NumberOf(w.sequence.FirstMatch(text), 10);
      break;
    }
  }
  return answer;
}

}  // namespace portiva
