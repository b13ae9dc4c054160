#pragma once
// TSmsIntake: what the receiver does with one SMS text from a unit (SendSMStoMS): decode it, check
// the sender against the whitelist, pass a hexadecimal frame to the interpreter, or turn a Contact
// ID text into an event for the station and an update of the unit's record and database file.
// Main thread only. Borrows the unit table, database, whitelist, settings, log, clock and hooks,
// which must outlive it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace portiva {

class TClock;
class TReceiverLog;
class TAbstractMsData;
class TSettings;
class TSmsWhitelistCheck;
class TUnitDatabase;
class TUnitTable;

// What the intake asks of the rest of the receiver. Every hook does nothing by default.
class TSmsIntakeHooks {
 public:
  virtual ~TSmsIntakeHooks() = default;
  // ProcessRecMsg for a frame of the SMS channel (channel 3, no connection, port 0, the sender as
  // address), taken inside the frame lock like the frames of the network transports.
  virtual void ProcessSmsFrame(const QByteArray& /*frame*/, const QString& /*sender*/) {}
  // The event code to use for a 3-character event code (the replacement table).
  virtual QString ReplaceCidCode(const QString& code) { return code; }
  // Hands an event to the station output, which keeps it while a protocol object exists.
  virtual void SendToMs(std::unique_ptr<TAbstractMsData> /*event*/) {}
  // Runs the action once the events handed to the station so far are on disk, `lost` instead when
  // one of them could not be kept.
  virtual void AfterDurable(std::function<void()> action, std::function<void()> /*lost*/) { action(); }
  // The communication supervision's restore check for a unit heard from.
  virtual void Send_CommRestore_ifNeed(int /*unit*/) {}
  // Devices table: the unit's filter text, and a repaint after visible changes.
  virtual void RebuildUnitSearchText(int /*unit*/) {}
  virtual void RepaintDevicesGrid() {}
  // The flags that make the viewers get the device table and the device information file be saved.
  virtual void SetDevicesChanged() {}
  virtual void SetDeviceInfoChanged() {}
};

class TSmsIntake {
 public:
  TSmsIntake(TUnitTable& units, TUnitDatabase& database, TSmsWhitelistCheck& whitelist, TSettings& settings,
             TReceiverLog& log, const TClock& clock, TSmsIntakeHooks& hooks);
  TSmsIntake(const TSmsIntake&) = delete;
  TSmsIntake& operator=(const TSmsIntake&) = delete;

  // One SMS text line and its sender. Never throws: faults end the handling of this SMS and are
  // reported with the place "SendSMStoMS".
  void SendSMStoMS(const QString& text, const QString& sender);

 private:
  void HandleText(QString text, const QString& sender);
  void UpdateUnit(int unit, const QString& unitText, const QString& account, bool accountValid,
                  const QString& sender, const QDateTime& t);

  TUnitTable& units_;
  TUnitDatabase& database_;
  TSmsWhitelistCheck& whitelist_;
  TSettings& settings_;
  TReceiverLog& log_;
  const TClock& clock_;
  TSmsIntakeHooks& hooks_;
};

}  // namespace portiva
