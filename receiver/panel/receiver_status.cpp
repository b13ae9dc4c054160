#include "receiver/panel/receiver_status.h"

#include <utility>

namespace portiva {

void ReceiverStatus::SetDevicesChanged() {
  devicesChanged_ = true;
  emit devicesChangedSet();
}

bool ReceiverStatus::TakeDevicesChanged() { return std::exchange(devicesChanged_, false); }

bool ReceiverStatus::TakeDeviceInfoChanged() { return std::exchange(deviceInfoChanged_, false); }

void ReceiverStatus::IncReceivedEvents() { emit receivedEventsChanged(++receivedEvents_); }

void ReceiverStatus::IncSentCommands() { emit sentCommandsChanged(++sentCommands_); }

void ReceiverStatus::SetPendingEvents(int count) {
  if (count == pendingEvents_) return;
  pendingEvents_ = count;
  emit pendingEventsChanged(count);
}

void ReceiverStatus::SetUnits(int count) {
  if (count == units_) return;
  units_ = count;
  emit unitsChanged(count);
}

}  // namespace portiva
