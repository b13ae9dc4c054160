#pragma once
// TDeviceRow: what the devices table shows of one unit, and the texts made from it (search text,
// sort keys, copied values, CSV lines). Shared by the receiver and the viewer. Pure; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

namespace portiva {

// Columns of the devices table, in order.
enum TDeviceColumn : int {
  kColUnitId = 0,
  kColAccount,
  kColAddress,
  kColLastTest,
  kColNoTest,
  kColFirstMsg,
  kColImei,
  kColFirmware,
  kColGsm,
  kColCommTr1,
  kColCommTr2,
  kColCommTr3,
  kColCmd,
  kColDeviceType,
  kColIccid1,
  kColIccid2,
  kColConfigStatus,
  kDeviceColumnCount
};

// One unit as the table sees it. Each program fills it from its own records.
struct TDeviceRow {
  int unit = 0;
  int troubleBits = 0;      // bit 0, 1, 2: comm trouble 1, 2, 3 raised
  int channel = 0;          // 1 TCP, 2 UDP, 3 SMS, anything else unknown
  QString address;          // IPv4 address, or the phone number of an SMS unit
  int port = 0;
  QDateTime lastTestTime;   // null when never
  QDateTime firstMessageTime;
  QString imei;
  QByteArray firmwareRaw;   // major, minor, build
  QString firmwareText;     // shown, copied and exported
  bool badFirmware = false; // drawn with the red marking
  QString account;
  char gsmLevel = 0;        // '0'..'4', or another character when unknown
  std::array<qint32, 3> thresholds{};
  int commandCount = 0;     // remembered commands waiting for the unit
  int deviceType = 0;       // 0 unknown
  QString deviceName;
  QString iccid1;
  QString iccid2;
  int activeSim = 0;
  int lockStatus = 0;       // 1 unlocked, 2 locked, anything else unknown
};

// Local short date and hh:mm:ss time; empty for a null date-time.
QString DeviceDateTimeText(const QDateTime& t);
// Time since the last test as "%dd. hh:mm:ss"; empty when the unit was never tested.
QString DeviceElapsedText(const QDateTime& lastTest, const QDateTime& now);
// "Unlocked" for 1, "Locked" for 2, empty otherwise.
QString LockStatusText(int status);
// "%d.%d.%d" of exactly three bytes, empty otherwise.
QString FirmwareRawText(const QByteArray& raw);
// "(%d) %s" of device type and name.
QString DeviceTypeText(const TDeviceRow& row);

// The 17 column titles of the receiver's window or of the viewer (and the web console).
enum class TDeviceTitles { Receiver, Viewer };
QStringList DeviceColumnTitles(TDeviceTitles which);

// The text a cell shows (the GSM cell shows an image: empty). `accountUpperCase`: the receiver
// shows accounts upper-cased, the viewer as received.
QString DeviceCellText(const TDeviceRow& row, int column, const QDateTime& now, bool accountUpperCase);

// The text the filter searches (unit, IMEI, channel in lower case, address[:port], times,
// firmware, account, GSM level, device type and name, ICCIDs, lock status), blank-separated.
QString DeviceSearchText(const TDeviceRow& row);

// The key a title click sorts column `column` (1..16) by. `lockedForUnknown`: the viewer's key
// for column 16 is "Locked" for every status but 1.
QString DeviceSortKey(const TDeviceRow& row, int column, const QDateTime& now, bool lockedForUnknown = false);

// The value a double click copies; empty for the GSM, Cmd and Config Status columns.
QString DeviceCopyText(const TDeviceRow& row, int column, const QDateTime& now);

// The export's header line and the line of one unit (without line end).
QString DeviceCsvHeader();
QString DeviceCsvLine(const TDeviceRow& row, const QDateTime& now);

}  // namespace portiva
