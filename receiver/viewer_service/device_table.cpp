/*
 * Serializes the listed units into one byte block: a header holding the total length, a byte 1 and
 * the record count, then one fixed-size record per unit. Fields go to the offsets from
 * device_record, with numbers little-endian. The buffer starts zeroed, so the unused tail of each
 * text field stays zero.
 */
#include "receiver/viewer_service/device_table.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#include "common/local_time.h"
#include "receiver/config/settings.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

namespace {

using namespace device_record;

template <typename T>
void PutLE(char* at, T value) {
  qToLittleEndian(value, at);
}

// Length byte and up to maxChars Latin-1 characters; the field arrives zeroed.
void PutShortText(char* at, QStringView text, int maxChars) {
  // Text longer than maxChars is cut, so a 20-character address keeps its first 15. A character up
  // to U+00FF is kept as its byte ("é" becomes 0xE9), and anything above becomes '?', so "€" is
  // written as '?'.
  const int n = int(std::min<qsizetype>(text.size(), maxChars));
  at[0] = char(n);
  for (int i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    at[1 + i] = c <= 0xFF ? char(c) : '?';
  }
}

void PutShortBytes(char* at, const QByteArray& bytes, int maxBytes) {
  const int n = int(std::min<qsizetype>(bytes.size(), maxBytes));
  at[0] = char(n);
  // Bytes are copied as they are, with no character check; the length byte tells the reader how
  // many are real.
  std::memcpy(at + 1, bytes.constData(), size_t(n));
}

void PutRecord(char* r, int unit, const TUnitStruct& u, const TUnitCommTroubleTable::Levels& thresholds) {
  r[kMarker] = 1;
  PutLE<quint32>(r + kUnitId, quint32(unit));
  r[kTroubleBits] = char(u.troubleBits);
  r[kChannel] = char(u.channel);
  PutShortText(r + kAddress, u.address, 15);
  PutLE<qint32>(r + kPort, u.port);
  PutLE<double>(r + kLastTestTime, WallClockDayNumber(u.lastTestTime));
  PutLE<double>(r + kFirstMessageTime, WallClockDayNumber(u.firstMessageTime));
  PutShortText(r + kImei, u.imei, 15);
  PutShortBytes(r + kFirmwareRaw, u.firmwareRaw, 3);
  PutShortText(r + kAccount, u.account, 8);
  r[kGsmLevel] = u.gsmLevel;
  // The three levels sit 4 bytes apart, at kThreshold1, +4 and +8.
  for (int level = 0; level < 3; ++level) PutLE<qint32>(r + kThreshold1 + 4 * level, thresholds[size_t(level)]);
  // The count of waiting commands is clamped so that it fits the 16-bit field.
  PutLE<quint16>(r + kCommandsWaiting, quint16(std::min<qsizetype>(u.commandBuffer.size(), 0xFFFF)));
  r[kDeviceType] = char(u.deviceType);
  PutShortText(r + kDeviceName, u.deviceName, 30);
  PutShortText(r + kIccid1, u.iccid1, 20);
  PutShortText(r + kIccid2, u.iccid2, 20);
  r[kActiveSim] = char(u.activeSim);
  r[kLockStatus] = char(u.configLockStatus);
}

}  // namespace

QByteArray BuildDeviceTable(const TUnitTable& units, const TAllDevices& allDevices,
                            const TUnitCommTroubleTable& thresholds) {
  // Only the first kDeviceTableMaxRecords units of the list are written, in list order.
  const int count = std::min(allDevices.size(), kDeviceTableMaxRecords);
  const qsizetype total = kDeviceTableHeaderSize + qsizetype(kDeviceRecordSize) * count;
  QByteArray table(total, '\0');
  char* out = table.data();
  // The length written here covers the header too: for n units it is kDeviceTableHeaderSize + n ×
  // kDeviceRecordSize.
  PutLE<quint32>(out, quint32(total));
  out[4] = 1;
  PutLE<quint16>(out + 5, quint16(count));
  char* record = out + kDeviceTableHeaderSize;
  for (int i = 0; i < count; ++i, record += kDeviceRecordSize) {
    const int unit = allDevices.at(i);
    // The thresholds are looked up by the unit number narrowed to 16 bits.
    PutRecord(record, unit, units[unit], thresholds[quint16(unit)]);
  }
  return table;
}

}  // namespace portiva
