#pragma once
// The frames a simulated unit sends and the reading of what the receiver sends back: built from
// the receiver's own wire constants, check byte and cipher so both ends agree by construction.
// Pure functions; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace portiva::unitsim {

// How a unit seals its frames: plain, or encrypted under a key (hex text) in cipher mode 1 or 2.
struct TUnitCipher {
  bool encrypted = false;
  int mode = 1;
  QString keyHex = QStringLiteral("B6E2");
};

// A Contact ID event as an installer writes it: qualifier 1/3/0, code, group, zone or user.
struct TSimulatedCidEvent {
  char qualifier = '1';
  QByteArray code;   // 3 digits
  QByteArray group;  // 2 digits
  QByteArray zone;   // 3 digits
  QByteArray Digits() const { return qualifier + code + group + zone; }
};

// "1,130,01,003", or with a letter: "E130 01 003", "R130,01,003"; nullopt with a reason in *error otherwise.
std::optional<TSimulatedCidEvent> ParseSimulatedCidEvent(const QString& text, QString* error);

// Encrypts offsets 4.. under the cipher (IV = the frame ID bytes), sets the marker and appends
// the check byte. `frame` is a complete frame without its check byte.
QByteArray SealFrame(QByteArray frame, const TUnitCipher& cipher);

// Header of a unit frame: type, marker 0, frame ID, unit ID; `length` bytes without check byte.
QByteArray UnitHeader(quint8 type, int unit, quint16 frameId, int length);

// Every frame type units send, unsealed (no check byte); SealFrame finishes them.
QByteArray PingFrame(int unit, quint16 frameId);
QByteArray TimeRequestFrame(int unit, quint16 frameId);
QByteArray UnitNumberRequestFrame(quint16 frameId, const QByteArray& imei);  // as unit 0000
QByteArray PingWithIdentityFrame(int unit, quint16 frameId, const QByteArray& imei, QByteArrayView firmware);
QByteArray GsmLevelFrame(int unit, quint16 frameId, int level);
QByteArray PartitionStatusFrame(int unit, quint16 frameId, QByteArrayView status);  // 9 bytes
QByteArray TemperaturesFrame(int unit, quint16 frameId, QByteArrayView values);     // 33 bytes
QByteArray DeviceInfoFrame(int unit, quint16 frameId, const QByteArray& imei, QByteArrayView firmware,
                           int deviceType, const QByteArray& name);
QByteArray GsmInfoFrame(int unit, quint16 frameId, int activeSim, const QByteArray& iccid1, const QByteArray& iccid2);
QByteArray LockStatusFrame(int unit, quint16 frameId, int status);
// 28-byte form for a 4-character account, 32-byte form for an 8-character one.
QByteArray CidEventFrame(int unit, quint16 frameId, const QDateTime& when, const QByteArray& account,
                         const TSimulatedCidEvent& event);
// Event delivered by SMS, carried over IP: no unit ID, the IMEI names the unit.
QByteArray SmsEventFrame(quint16 frameId, const QByteArray& imei, QByteArrayView firmware, const QByteArray& account,
                         const TSimulatedCidEvent& event);
// The unit's answer to a receiver command: its type, frame ID and unit ID, then the unit's time.
QByteArray CommandAnswerFrame(QByteArrayView command, bool nack, const QDateTime& now);

// A frame the receiver sent, decrypted when its marker says so.
struct TReceiverFrame {
  quint8 type = 0;
  quint16 frameId = 0;
  int unit = -1;        // -1 when the frame is too short or its unit field is not a unit ID
  int newUnit = -1;     // the unit number handed out by a 0x21 answer
  QByteArray plain;     // decrypted, without check byte
  bool crcOk = false;
};
TReceiverFrame ReadReceiverFrame(QByteArrayView frame, const TUnitCipher& cipher);

// Splits a TCP byte stream into receiver frames: ACK/NACK are 15 bytes, every other frame is taken
// as the rest of what arrived. Consumed bytes are removed from `buffer`.
QList<QByteArray> TakeReceiverFrames(QByteArray& buffer);

// The line a person reads for a frame type, e.g. "0x23 ping".
QString FrameTypeName(quint8 type, bool fromUnit);

}  // namespace portiva::unitsim
