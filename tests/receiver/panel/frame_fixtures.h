#pragma once
// Frames from units for the panel tests, built field by field so each test shows what it breaks.
// Header-only test helpers.

#include <QByteArray>
#include <QString>

#include "common/unit_id_codec.h"
#include "receiver/panel/frame_crc.h"

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace portiva::test {

inline const QByteArray kImeiBytes = "356938035643809";
inline const QString kKey = QStringLiteral("B6E2");

// Type, marker, frame ID and unit ID followed by the payload; no check byte.
inline QByteArray Plain(quint8 type, int unit, const QByteArray& payload = {}, quint16 frameId = 0x0102) {
  QByteArray f;
  f.append(static_cast<char>(type)).append('\0');
  f.append(static_cast<char>(frameId >> 8)).append(static_cast<char>(frameId & 0xFF));
  return f + UnitIdToBytes(unit) + payload;
}

// 2024-03-05 14:07:09 as frame bytes.
inline const QByteArray kTimeBytes = QByteArray::fromHex("1803050E0709");

// Contact ID event 0x06: the 28-byte form for a 4-character account, the 32-byte form for 8.
inline QByteArray CidEvent(int unit, const QByteArray& account, const QByteArray& digits = "118113001",
                           const QByteArray& time = kTimeBytes) {
  return AddFrameCrc(Plain(0x06, unit, time + account + digits));
}

// Device information 0x32: IMEI, firmware 1.5.12, device type, 16-byte name field.
inline QByteArray DeviceInfo(int unit, quint8 deviceType, QByteArray name) {
  name.resize(16, '\0');
  return AddFrameCrc(Plain(0x32, unit, kImeiBytes + QByteArray::fromHex("01050C") +
                                           QByteArray(1, static_cast<char>(deviceType)) + name));
}

// GSM information 0x33: active SIM and two 20-byte ICCID fields.
inline QByteArray GsmInfo(int unit, quint8 sim, const QByteArray& iccid1, const QByteArray& iccid2) {
  return AddFrameCrc(Plain(0x33, unit, QByteArray(1, static_cast<char>(sim)) + iccid1 + iccid2));
}

// SMS-format event 0x35 (no unit ID): IMEI at 4..18, account at 27..34, digits at 35..43.
inline QByteArray SmsEvent(const QByteArray& imei, const QByteArray& account) {
  QByteArray f(65, '\0');
  f[0] = 0x35;
  f.replace(4, 15, imei);
  f.replace(27, 8, account);
  f.replace(35, 9, "118113001");
  return AddFrameCrc(f);
}

}  // namespace portiva::test
