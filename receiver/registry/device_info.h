#pragma once
// The device information file "Resources/dvdata.dat": per unit its device type and name, SIM
// identifiers, active SIM, address and comm-trouble thresholds, one line per unit, rewritten whole.
// Main thread only; TDeviceInfoFile borrows the table, settings, log and hooks, which must outlive it.

#include <QString>

#include "receiver/config/settings.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

class TReceiverLog;
class TRegistryHooks;

// One parsed line of the file.
struct TDeviceInfoStruct {
  qint32 unit = -1;  // -1 when the line names no unit
  int deviceType = 0;
  QString deviceName;
  QString iccid1;
  QString iccid2;
  int activeSim = 0;
  QString route;  // the unit's address
  qint32 ct1 = 0;
  qint32 ct2 = 0;
  qint32 ct3 = 0;
};

// "01A0:[dType=7][dName=Home]...": the unit from the first four characters (hexadecimal, fifth
// character ":"), then each field between its marker and the next "]", trimmed; numbers are
// decimal, 0 for anything else; a missing marker gives an empty text or 0.
TDeviceInfoStruct ParseDeviceInfo(const QString& line);

// The unit's line (without line break), or empty when the unit is not in use or has nothing to save.
QString DeviceInfoLine(int unit, const TUnitStruct& record, const TUnitCommTroubleTable::Levels& thresholds);

class TDeviceInfoFile {
 public:
  // dataDir ends in "/"; the file is dataDir + "Resources/dvdata.dat".
  TDeviceInfoFile(const QString& dataDir, TUnitTable& units, TSettings& settings, TReceiverLog& log,
                  TRegistryHooks& hooks);

  QString FileName() const { return fileName_; }

  // Load_DeviceInfo: stores every valid line in its unit's record and thresholds, whether or not the
  // unit is in use. A missing file leaves everything as it is. Failures are reported, never raised.
  void Load_DeviceInfo();
  // Save_DeviceInfo: writes all lines, in unit ID order, as a new file replacing the old one.
  // False (reported) when writing failed; the old file then stays as it was.
  bool Save_DeviceInfo();

 private:
  const QString fileName_;
  TUnitTable& units_;
  TSettings& settings_;
  TReceiverLog& log_;
  TRegistryHooks& hooks_;
};

}  // namespace portiva
