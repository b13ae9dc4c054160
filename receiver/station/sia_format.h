#pragma once
// SIA DC-09 as the receiver speaks it: CRC-16/ARC, the message part, the frame
// (LF, CRC, length, message, CR), the route field and the reading of the station's answers.
// Pure functions, no I/O; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace portiva {

// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial 0, no final inversion.
quint16 Crc16Arc(QByteArrayView bytes);

// "\"<identifier>\"<sequence, 4 digits><body>".
QByteArray SiaMessagePart(QByteArrayView identifier, int sequence, QByteArrayView body);
// LF, the CRC and the length of the message part as 4 upper-case hex digits each, the part, CR.
QByteArray SiaFrame(QByteArrayView messagePart);
// "R<receiver>L<line>" in upper-case hexadecimal; "L<line>" when the receiver number is 0 or less.
QByteArray SiaRoute(qint32 receiverNumber, qint32 lineNumber);

enum class TSiaAnswerKind { Unknown, Null, Ack, Nak, Duh, Rsp };

struct TSiaAnswer {
  TSiaAnswerKind Kind = TSiaAnswerKind::Unknown;
  quint16 Crc = 0;         // the first four characters, not checked against the message
  int Sequence = 0;
  int ReceiverNumber = 0;
  int LineNumber = 0;
  QString Account;         // the text between "#" and "[", empty when there is none
};

// Reads one block received from the station. A block without an account, or without one of the
// words NULL, ACK, NAK, DUH, RSP, is Unknown.
TSiaAnswer ReadSiaAnswer(QByteArrayView chunk);

}  // namespace portiva
