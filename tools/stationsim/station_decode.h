#pragma once
// What the station simulator reads and answers: Contact ID receiver lines (DC4-terminated) and
// SIA DC-09 frames (LF ... CR, checked with the receiver's own CRC and layout), decoded into
// texts a person reads, and the station's answers. Pure functions; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace portiva::stationsim {

// Complete pieces cut from a stream buffer: Contact ID lines end with DC4 (kept out of the
// result), SIA frames run from LF to CR (both kept). Consumed bytes leave `buffer`.
QList<QByteArray> TakeCidLines(QByteArray& buffer);
QList<QByteArray> TakeSiaFrames(QByteArray& buffer);

struct TCidLine {
  bool valid = false;
  bool heartbeat = false;
  int receiver = 0;
  int line = 0;
  QString account;
  QString qualifiedEvent;  // "E130", "R401"
  QString group;
  QString zone;
  QString Text() const;    // e.g. "R07 L7 account 1234 E130 group 01 zone 003" or "heartbeat"
};
// "5RRL 18AAAAQEEEGGZZZ" (account 4 or more characters) or the heartbeat line; control bytes
// before it (the receiver's ACK to a request) are skipped.
TCidLine DecodeCidLine(QByteArrayView line);

struct TSiaMessage {
  bool crcOk = false;
  bool lengthOk = false;
  QString id;        // "ADM-CID", "NULL", ...
  int sequence = 0;
  int receiver = 0;  // 0 when the route has no R part
  int line = 0;
  QString account;
  QString data;      // between [ and ]
  QString Text() const;
};
TSiaMessage DecodeSiaFrame(QByteArrayView frame);

// The station's answer to a SIA message: "ACK" or "NAK", its sequence, route and account.
QByteArray SiaAnswer(const TSiaMessage& message, bool ack);

}  // namespace portiva::stationsim
