#pragma once
// TReceiverStatus: the receiver's shared change flags (devices changed, device information changed)
// and its status counters, observable through signals. Main thread only; owned by the core.

#include <QObject>

namespace portiva {

class TReceiverStatus : public QObject {
  Q_OBJECT
 public:
  explicit TReceiverStatus(QObject* parent = nullptr) : QObject(parent) {}

  // Devices-changed flag: the device table should go to viewers (consumed by the 10 s pass).
  void SetDevicesChanged();
  bool DevicesChanged() const { return devicesChanged_; }
  bool TakeDevicesChanged();  // answers the flag and clears it

  // Device-information-changed flag: the device information file should be saved (70 s pass).
  void SetDeviceInfoChanged() { deviceInfoChanged_ = true; }
  bool DeviceInfoChanged() const { return deviceInfoChanged_; }
  bool TakeDeviceInfoChanged();

  // The counters of the main window, sent to viewers whenever they change.
  int ReceivedEvents() const { return receivedEvents_; }
  int SentCommands() const { return sentCommands_; }
  int PendingEvents() const { return pendingEvents_; }
  int Units() const { return units_; }
  void IncReceivedEvents();
  void IncSentCommands();
  void SetPendingEvents(int count);
  void SetUnits(int count);

  // Something shown in the devices grid changed; the window repaints it when its tab is showing.
  void RequestGridRepaint() { emit gridRepaintRequested(); }

 signals:
  void devicesChangedSet();
  void receivedEventsChanged(int value);  // viewer code 62
  void sentCommandsChanged(int value);    // viewer code 63
  void pendingEventsChanged(int value);   // viewer code 64
  void unitsChanged(int value);
  void gridRepaintRequested();

 private:
  bool devicesChanged_ = false;
  bool deviceInfoChanged_ = false;
  int receivedEvents_ = 0;
  int sentCommands_ = 0;
  int pendingEvents_ = 0;
  int units_ = 0;
};

}  // namespace portiva
