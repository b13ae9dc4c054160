#pragma once
// The events handed to the monitoring station: one object per event, of a class that says its kind.
// Main thread only; an event belongs to the protocol's queue from SendToMs until the station took it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace portiva {

// What a protocol offers to turn each kind of event into its message text (the visitor side).
class TMsDataFormatter {
 public:
  virtual ~TMsDataFormatter() = default;
  virtual QByteArray FormatCidEvent(const class TMsCidEvent& event) const = 0;
  virtual QByteArray FormatComTrouble(const class TMsComTrouble& event) const = 0;
  virtual QByteArray FormatComRestore(const class TMsComRestore& event) const = 0;
  virtual QByteArray FormatPing(const class TMsPing& ping) const = 0;
};

// What became of an event at the station, as the event journal records it.
enum class TJournalState { Pending = 0, Delivered = 1, Refused = 2 };

// Keeps the first `maxLength` characters, as the fixed-size text fields of the events do.
inline QString CutText(const QString& text, int maxLength) { return text.left(maxLength); }

class TAbstractMsData {
 public:
  static constexpr int kAccountMax = 16;

  TAbstractMsData(qint32 receiverNumber, const QString& account, qint32 lineNumber)
      : ReceiverNumber(receiverNumber), LineNumber(lineNumber), Account(CutText(account, kAccountMax)) {}
  virtual ~TAbstractMsData() = default;
  TAbstractMsData(const TAbstractMsData&) = delete;
  TAbstractMsData& operator=(const TAbstractMsData&) = delete;

  // The protocol's message text for this event; empty without a protocol.
  virtual QByteArray Accept(const TMsDataFormatter* protocol) const = 0;

  qint32 ReceiverNumber;
  qint32 LineNumber;
  QString Account;
  qint32 Unit = -1;       // the unit it came from; -1 for the receiver's own events
  qint64 JournalId = 0;   // its row in the event journal; 0 when not journaled (heartbeats)
  int Refusals = 0;       // how often the station refused it so far
};

// The Contact ID event of a unit's frame or SMS, as the interpreter read it.
struct TCidEventRecord {
  static constexpr int kAccountMax = 8;
  static constexpr int kEventMax = 4;
  static constexpr int kGroupMax = 2;
  static constexpr int kZoneMax = 3;

  QDateTime EventTime;  // invalid when the source carried none
  QString Account;      // 4 or 8 hexadecimal characters
  QString Event;        // "E" (new) or "R" (restore) followed by the 3-digit event code
  QString Group;        // 2 digits
  QString Zone;         // 3 digits (zone or user)
};

class TMsCidEvent final : public TAbstractMsData {
 public:
  // The record's texts are cut to their field sizes (8, 4, 2, 3 characters).
  TMsCidEvent(qint32 receiverNumber, const QString& account, qint32 lineNumber, const TCidEventRecord& event)
      : TAbstractMsData(receiverNumber, account, lineNumber),
        Event{event.EventTime, CutText(event.Account, TCidEventRecord::kAccountMax),
              CutText(event.Event, TCidEventRecord::kEventMax), CutText(event.Group, TCidEventRecord::kGroupMax),
              CutText(event.Zone, TCidEventRecord::kZoneMax)} {}

  QByteArray Accept(const TMsDataFormatter* protocol) const override {
    return protocol ? protocol->FormatCidEvent(*this) : QByteArray();
  }

  TCidEventRecord Event;
};

// Event code, group and zone of an event the receiver raises itself; the class gives the qualifier.
class TMsComEvent : public TAbstractMsData {
 public:
  static constexpr int kEventCodeMax = 4;
  static constexpr int kGroupMax = 2;
  static constexpr int kZoneMax = 3;

  TMsComEvent(qint32 receiverNumber, const QString& account, qint32 lineNumber, const QString& eventCode,
              const QString& group, const QString& zone)
      : TAbstractMsData(receiverNumber, account, lineNumber),
        EventCode(CutText(eventCode, kEventCodeMax)),
        Group(CutText(group, kGroupMax)),
        Zone(CutText(zone, kZoneMax)) {}

  QString EventCode;  // 3 digits
  QString Group;
  QString Zone;
};

// A new trouble event (communication trouble, flood on, GSM failure).
class TMsComTrouble final : public TMsComEvent {
 public:
  using TMsComEvent::TMsComEvent;
  QByteArray Accept(const TMsDataFormatter* protocol) const override {
    return protocol ? protocol->FormatComTrouble(*this) : QByteArray();
  }
};

// The restore of a trouble event.
class TMsComRestore final : public TMsComEvent {
 public:
  using TMsComEvent::TMsComEvent;
  QByteArray Accept(const TMsDataFormatter* protocol) const override {
    return protocol ? protocol->FormatComRestore(*this) : QByteArray();
  }
};

// The SIA DC-09 heartbeat.
class TMsPing final : public TAbstractMsData {
 public:
  using TAbstractMsData::TAbstractMsData;
  QByteArray Accept(const TMsDataFormatter* protocol) const override {
    return protocol ? protocol->FormatPing(*this) : QByteArray();
  }
};

// Event code, group and zone taken from an eight-digit CID message setting (characters 1-3, 4-5,
// 6-8). A shorter text gives whatever characters are there.
struct TCidMsgFields {
  QString EventCode;
  QString Group;
  QString Zone;
};
inline TCidMsgFields SplitCidMsg(const QString& cidMsg) {
  return {cidMsg.mid(0, 3), cidMsg.mid(3, 2), cidMsg.mid(5, 3)};
}

}  // namespace portiva
