#pragma once
// LoadMoxarDevices: the one-time import, at start-up, of the sibling receiver's device list
// "DEVICES.csv" (SMS units become units of this receiver). Main thread only; borrows everything
// it is given for the length of the call.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

namespace portiva {

class TReceiverLog;
class TAllDevices;
class TRegistryHooks;
class TSettings;
class TUnitDatabase;
class TUnitTable;

// The exact first line of a device list this receiver can read.
inline constexpr char kMoxarHeader[] =
    "\"DEV_ID\",\"DEV_DEVICE_ID\",\"DEV_ACCOUNT_ID\",\"DEV_CHANNEL\",\"DEV_CHANNEL_VALUE\",\"DEV_IMEI\",\"DEV_SW\","
    "\"DEV_GSM_LEVEL\",\"DEV_LAST_EVENT\",\"DEV_TIMEOUT\",\"DEV_TIMEOUT_1\",\"DEV_TIMEOUT_2\",\"DEV_TIMEOUT_3\","
    "\"DEV_STA_ID\",\"DEV_UPDATED\",\"DEV_CREATED\"";

// The highest unit a line of the list may create.
inline constexpr int kMaxMoxarUnit = 9999;

// The lines of a device list, header first, without line ends; none when the header is not kMoxarHeader.
QStringList MoxarListLines(const QByteArray& bytes);

// What one line of the list gives. A line that is not read keeps unit -1 and the times `now`.
struct TMoxarLine {
  QString phone;
  bool phoneIsIp = false;
  int unit = -1;
  QString account;
  QDateTime lastTestTime;
  QDateTime firstMessageTime;
  int troubleBits = 0;
  std::array<int, 3> thresholds{};
  QString error;  // set when a date could not be read; the fields after it keep their defaults
};

// Reads the fields of one line (16 of them, else nothing is read).
TMoxarLine ParseMoxarLine(const QString& line, const QDateTime& now);

// Imports dataDir + "DEVICES.csv" when it exists, logging each step and each skipped line on the
// system log. Every unit created is written to the database at once. Answers whether a unit was
// created (the caller then marks the device information and the device list changed and repaints).
bool LoadMoxarDevices(const QString& dataDir, TUnitDatabase& database, TUnitTable& units, TAllDevices& allDevices,
                      TSettings& settings, TReceiverLog& log, TRegistryHooks& hooks, const QDateTime& now);

}  // namespace portiva
