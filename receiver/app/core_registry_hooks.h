#pragma once
// TCoreRegistryHooks: the receiver core's answers to the unit database's hooks: the side files it
// loads itself (device information, event-code replacements), the unit counter, and a devices
// table that a window may attach. Main thread only; borrows the status and AllDevices.

#include <functional>

#include "receiver/registry/registry_hooks.h"

namespace portiva {

class TReceiverStatus;
class TAllDevices;

class TCoreRegistryHooks final : public TRegistryHooks {
 public:
  TCoreRegistryHooks(TReceiverStatus& status, const TAllDevices& allDevices) : status_(status), allDevices_(allDevices) {}

  // The side-file loads of the core, run in the database load's order.
  std::function<void()> loadDeviceInfo;
  std::function<void()> loadCoreSideFiles;
  // The devices table (a window), or null; it also gets the side-file hook for its own files.
  TRegistryHooks* table = nullptr;

  void RebuildUnitSearchText(int unit) override;
  void AddUnitRow(int unit) override;
  void DeleteUnitRow(int unit) override;
  void UpdateUnitCount() override;
  void GoToUnit(int unit) override;
  void LoadDeviceInfo() override;
  void LoadOtherSideFiles() override;

 private:
  TReceiverStatus& status_;
  const TAllDevices& allDevices_;
};

}  // namespace portiva
