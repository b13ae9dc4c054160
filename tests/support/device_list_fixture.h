#pragma once
// Device list messages (CmdId 110) for the viewer and web tests, written field by field in the receiver's
// record layout so each test shows what it breaks. Header-only test helpers.

#include "common/device_record_format.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <vector>

namespace portiva::test {

struct TestUnit {
  quint32 unit = 1;
  int channel = 1;  // TCP
  QByteArray address = "10.0.0.7";
  qint32 port = 5000;
  QByteArray imei = "356938035643809";
  QByteArray firmware = QByteArray::fromHex("01050C");
  QByteArray account = "AB12";
  char gsmLevel = '3';
  int lockStatus = 1;
  int commands = 0;
  int activeSim = 0;
};

inline void PutShort(QByteArray& r, int offset, const QByteArray& text) {
  r[offset] = char(text.size());
  r.replace(offset + 1, text.size(), text);
}

inline QByteArray Record(const TestUnit& u) {
  using namespace device_record;
  QByteArray r(kDeviceRecordSize, '\0');
  r[kMarker] = 1;
  qToLittleEndian<quint32>(u.unit, r.data() + kUnitId);
  r[kChannel] = char(u.channel);
  PutShort(r, kAddress, u.address);
  qToLittleEndian<qint32>(u.port, r.data() + kPort);
  qToLittleEndian<double>(45000.5, r.data() + kFirstMessageTime);  // 2023-03-15 12:00
  PutShort(r, kImei, u.imei);
  PutShort(r, kFirmwareRaw, u.firmware);
  PutShort(r, kAccount, u.account);
  r[kGsmLevel] = u.gsmLevel;
  qToLittleEndian<quint16>(quint16(u.commands), r.data() + kCommandsWaiting);
  r[kLockStatus] = char(u.lockStatus);
  r[kActiveSim] = char(u.activeSim);
  return r;
}

// Header (total length, format, count) and the records; the fields can be overridden to break them.
inline QByteArray DeviceList(const std::vector<TestUnit>& units, int format = 1, int countDelta = 0,
                             int lengthDelta = 0) {
  QByteArray data(kDeviceTableHeaderSize, '\0');
  for (const TestUnit& u : units) data += Record(u);
  qToLittleEndian<quint32>(quint32(data.size() + lengthDelta), data.data());
  data[4] = char(format);
  qToLittleEndian<quint16>(quint16(int(units.size()) + countDelta), data.data() + 5);
  return data;
}

}  // namespace portiva::test
