#pragma once
// TSettings: the receiver's whole configuration, read by every part at the moment of use, plus the
// per-unit comm-trouble thresholds. Main thread only; one shared instance from GetSettings().

#include "receiver/config/settings_enums.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <vector>

namespace portiva {

// Level 1, 2 and 3 comm-trouble thresholds in minutes of every unit number; 0 or less = level off.
// Always 65,536 entries (heap-held: 768 KB), indexed directly by unit number.
class TUnitCommTroubleTable {
 public:
  static constexpr int kUnits = 65536;
  static constexpr int kLevels = 3;
  using Levels = std::array<qint32, kLevels>;

  TUnitCommTroubleTable() : rows_(kUnits, Levels{}) {}
  Levels& operator[](quint16 unit) { return rows_[unit]; }
  const Levels& operator[](quint16 unit) const { return rows_[unit]; }

 private:
  std::vector<Levels> rows_;
};

class TSettings {
 public:
  // Every number 0, every string empty, every boolean false: the defaults are the INI reader's.
  TSettings() = default;
  // Copying is deleted on purpose: all parts must see the one live instance.
  TSettings(const TSettings&) = delete;
  TSettings& operator=(const TSettings&) = delete;

  // For every unit whose threshold of `level` (1..3) still equals the current default, sets it to
  // `newValue`; then makes `newValue` the default. Units the operator moved away stay put.
  // Throws std::runtime_error for a level outside 1..3.
  void ApplyDefaultThreshold(int level, qint32 newValue);

  TMsCommunicationTypeEnum MsConnectionType{};
  TMsCommunicationTypeEnum GsmCommType{};
  QString MsIpAddress;
  qint32 MsPort = 0;
  QString MsComPort;
  TMsProtcolEnum MsProtocol{};
  TMsSiaIpTokenEnum MsSiaIpToken{};
  quint16 ViewerListenPort = 0;
  quint16 WebViewerPort = 0;
  quint16 TcpUdpSrvPort = 0;
  quint16 PingInvToMonitSoft = 0;  // seconds; 0 = no heartbeat
  qint16 MsgInvToMonitSoft = 0;    // milliseconds
  quint16 ReceiverNumber = 0;
  quint16 LineNumber = 0;
  quint16 CommTrStartUpDelay = 0;  // minutes
  QString CommTrEventCode;         // 3 decimal digits
  QString EncryptionKey;           // 4 upper-case hexadecimal digits
  quint16 CTFlood_AmountOfTroubles = 0;
  quint16 CTFlood_AmountOfRestTroubles = 0;
  QString CTFlood_VantorAccountID;
  QString CTFlood_CIDMsg;          // 8 decimal digits: event code, group, zone
  qint32 CommTrouble1 = 0;         // default thresholds for newly connected units, minutes
  qint32 CommTrouble2 = 0;
  qint32 CommTrouble3 = 0;
  quint16 GSMReceiverNumber = 0;
  quint16 GSMLineNumber = 0;
  QString GSMmodem_CIDMsg;
  QString GSMnetwork_CIDMsg;
  QString ConfigLockKey;
  bool AutoStartUp = false;
  bool SystemTray = false;
  bool PlaySounds = false;
  bool DaylightSavingTime = false;
  bool FullLog = false;
  bool UseViewerAuth = false;
  bool UseWebApiAuth = false;
  bool UsePhoneWhitelist = false;
  bool GSMmodemFailDetection = false;
  bool GSMnetworkFailDetection = false;
  bool GSMmodemFailDetected = false;
  bool GSMnetworkFailDetected = false;
  QString GSM_SerialPort;
  QString GSM_IP;
  qint32 GSM_Port = 0;
  qint32 EventJournalCapacity = 1'000'000;  // pending events the journal takes before units go unacknowledged
  qint32 EventHistoryDays = 90;     // how long delivered and refused events stay in the journal

  // Not stored in the settings file: loaded and saved with the device information.
  TUnitCommTroubleTable UnitCommTrouble;
};

// The one process-wide instance, created on the first call.
TSettings& GetSettings();

// Destroys the instance; the next GetSettings() creates a fresh one. For shutdown and tests.
void ResetSettings();

}  // namespace portiva
