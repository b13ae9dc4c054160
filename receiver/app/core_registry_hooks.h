#pragma once
// TCoreRegistryHooks: the receiver core's answers to the unit database's hooks: the unit counter,
// and signals for a devices table that a window may show (it connects to them, none needed).
// Main thread only; borrows the status and AllDevices, which must outlive it.

#include <QObject>

#include "receiver/registry/registry_hooks.h"

namespace portiva {

class TReceiverStatus;
class TAllDevices;

class TCoreRegistryHooks final : public QObject, public TRegistryHooks {
  Q_OBJECT
 public:
  TCoreRegistryHooks(TReceiverStatus& status, const TAllDevices& allDevices) : status_(status), allDevices_(allDevices) {}

  void RebuildUnitSearchText(int unit) override { emit searchTextOutdated(unit); }
  void AddUnitRow(int unit) override;
  void DeleteUnitRow(int unit) override { emit unitRowDeleted(unit); }
  void UpdateUnitCount() override;
  void GoToUnit(int unit) override { emit goToUnitRequested(unit); }

 signals:
  // The devices table's side, delivered at once (same thread).
  void searchTextOutdated(int unit);
  void unitRowAdded(int unit);
  void unitRowDeleted(int unit);
  void goToUnitRequested(int unit);

 private:
  TReceiverStatus& status_;
  const TAllDevices& allDevices_;
};

}  // namespace portiva
