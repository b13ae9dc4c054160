#pragma once
// TUnitStruct: the in-memory record of one unit; TUnitTable: the fixed table of 65,536 of them,
// indexed directly by unit ID. Main thread only; the table is created once and never resized.

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <memory>

#include "common/frame_fields.h"
#include "common/unit_id_codec.h"

namespace portiva {

inline constexpr int kUnitCount = kMaxUnitId + 1;   // unit IDs 0000..FFFF

struct TUnitStruct {
  quint8 inUse = 0;          // 1 when the unit exists in the database
  quint8 reserved = 0;       // handed out by a unit-number search, not yet reported; never stored
  quint8 troubleBits = 0;    // bit 0, 1, 2: communication trouble 1, 2, 3 raised
  quint8 floodTrouble = 0;   // trouble 1 was raised while flood control was on
  quint8 channel = kChannelUnknown;
  QPointer<QTcpSocket> connection;  // becomes null by itself when the socket is destroyed
  QString address;           // dotted IPv4 (TCP, UDP) or sender phone number (SMS), <= 15 chars
  qint32 port = 0;
  QDateTime lastTestTime;    // null when never
  QDateTime firstMessageTime;
  QString imei;              // 15 digits, or empty when unknown
  QByteArray firmwareRaw;    // major, minor, build; empty when never received
  QString firmwareText;      // "%d.%d.%d" of firmwareRaw
  QString account;           // 4 or 8 upper-case hex characters, or empty
  char gsmLevel = 0;         // '0'..'4'; NUL when unknown
  QString searchText;        // the devices table filter text, rebuilt after every change
  QStringList commandBuffer; // queued commands, each "name=frame"
  QDateTime lastBufferedSendTime;
  QDateTime lastCommandTime;
  quint8 deviceType = 0;     // 0 unknown
  QString deviceName;
  QString iccid1;            // <= 20 chars
  QString iccid2;
  quint8 activeSim = 0;      // 1 or 2; 0 unknown
  quint8 configLockStatus = kLockUnknown;
  quint32 lockId = 0;
  quint16 lockCommandFrameId = 0;  // 0 when no lock or unlock command is pending
  qint32 autoInfoRequest = 0;      // 1 once the first message made the receiver ask for device info
  quint8 encrypted = 0;
  quint8 cipherMode = 0;           // 1 or 2
  quint16 frameId = 0;

  bool inUseOrReserved() const { return inUse == 1 || reserved == 1; }
};

// The 65,536 unit records. Not copyable: there is one table per receiver.
class TUnitTable {
 public:
  TUnitTable();
  TUnitTable(const TUnitTable&) = delete;
  TUnitTable& operator=(const TUnitTable&) = delete;

  static constexpr int size() { return kUnitCount; }
  static constexpr bool IsValidId(int unit) { return unit >= 0 && unit <= kMaxUnitId; }

  // Unchecked access: callers pass a valid unit ID.
  TUnitStruct& operator[](int unit) { return units_[unit]; }
  const TUnitStruct& operator[](int unit) const { return units_[unit]; }

  // Checked queries: an ID outside 0..65535 answers false or empty.
  bool InUse(int unit) const;
  bool Reserved(int unit) const;
  bool InUseOrReserved(int unit) const;
  QString Imei(int unit) const;
  QString Account(int unit) const;

 private:
  std::unique_ptr<TUnitStruct[]> units_;
};

}  // namespace portiva
