/*
 * Keeps the receiver's change flags and counters, emitting a signal as each changes.
 * SetPendingEvents and SetUnits emit only when the value actually differs. Each Take method reads
 * its flag and clears it in one step.
 */
#include "receiver/panel/receiver_status.h"

#include <utility>

namespace portiva {

void TReceiverStatus::SetDevicesChanged() {
  devicesChanged_ = true;
  emit devicesChangedSet();
}

bool TReceiverStatus::TakeDevicesChanged() { return std::exchange(devicesChanged_, false); }

bool TReceiverStatus::TakeDeviceInfoChanged() { return std::exchange(deviceInfoChanged_, false); }

// The incremented value is emitted: a count of 41 becomes 42, and 42 is sent.
void TReceiverStatus::IncReceivedEvents() { emit receivedEventsChanged(++receivedEvents_); }

void TReceiverStatus::IncSentCommands() { emit sentCommandsChanged(++sentCommands_); }

void TReceiverStatus::SetPendingEvents(int count) {
  if (count == pendingEvents_) return;
  pendingEvents_ = count;
  emit pendingEventsChanged(count);
}

void TReceiverStatus::SetUnits(int count) {
  if (count == units_) return;
  units_ = count;
  emit unitsChanged(count);
}

}  // namespace portiva
