#pragma once
// TCommTroubleSupervisor: the once-a-minute check of every unit for missing reports (three trouble
// levels, flood control, the spring summer-time jump) and the restore when a unit is heard again.
// Main thread only; borrows the unit table, settings, database, log, clock and hooks, which must
// outlive it.

#include "receiver/station/ms_data.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace portiva {

class TClock;
class TReceiverLog;
class TSettings;
class TUnitDatabase;
class TUnitTable;

// What the supervision asks of other parts of the receiver. Every hook does nothing by default.
class TCommTroubleHooks {
 public:
  virtual ~TCommTroubleHooks() = default;
  // The device information's summer-time detector and its shift of every last test time by as far
  // as the jump moved the instants.
  virtual bool IsSummerTimeJump() { return false; }
  virtual void AllUnits_IncLastTestTime1H() {}
  // The SMS whitelist's communication mark of the unit's address.
  virtual void SetWhitelistCommState(const QString& /*address*/, bool /*lost*/) {}
  // The unit's trouble bits changed: repaint its devices-table row and mark the rows for viewers.
  virtual void UnitTroubleChanged(int /*unit*/) {}
};

class TCommTroubleSupervisor {
 public:
  using SendToMs = std::function<void(std::unique_ptr<TAbstractMsData>)>;
  static constexpr int kLevels = 3;
  static constexpr quint8 kAllLevels = 0x07;

  // startTime: when the receiver started (the start-up delay counts from it).
  TCommTroubleSupervisor(TUnitTable& units, TSettings& settings, TUnitDatabase& database, TReceiverLog& log,
                         const TClock& clock, const QDateTime& startTime, SendToMs sendToMs,
                         TCommTroubleHooks& hooks);
  TCommTroubleSupervisor(const TCommTroubleSupervisor&) = delete;
  TCommTroubleSupervisor& operator=(const TCommTroubleSupervisor&) = delete;

  // One check pass over all units (every 60 s and once at the end of start-up). Never throws:
  // a failure ends the pass and is reported as "CheckCommSt".
  void CheckCommSt();
  // A frame or SMS came from the unit: clears its raised levels and sends one restore. Never
  // throws ("Send_CommRestore_ifNeed").
  void Send_CommRestore_ifNeed(int unit);

  bool FloodMode() const { return floodMode_; }
  int TroublesThisPass() const { return troublesThisPass_; }

 private:
  void Pass();
  void CheckUnit(int unit, qint64 nowMs);
  void RaiseLevel(int unit, const QString& account, int level, qint32 threshold);
  void Restore(int unit);
  void SendFloodEvent(bool on);
  void WriteTroubleBits(int unit);

  TUnitTable& units_;
  TSettings& settings_;
  TUnitDatabase& database_;
  TReceiverLog& log_;
  const TClock& clock_;
  const QDateTime startTime_;
  SendToMs sendToMs_;
  TCommTroubleHooks& hooks_;

  bool floodMode_ = false;
  int troublesThisPass_ = 0;
};

}  // namespace portiva
