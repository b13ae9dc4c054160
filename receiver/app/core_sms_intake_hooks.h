#pragma once
// TCoreSmsIntakeHooks: the SMS intake's hooks answered by the receiver core's parts: the station
// output, the change flags, the devices table hooks, the event-code replacements and the core's
// frame entry (which takes the frame lock). Main thread only; borrows all of them.

#include <functional>

#include "receiver/gsm/sms_intake.h"

namespace portiva {

class TReceiverStatus;
class TStationOutput;
class TCidCodeReplacer;
class TRegistryHooks;

class TCoreSmsIntakeHooks final : public TSmsIntakeHooks {
 public:
  // processFrame: ProcessRecMsg inside the frame lock for an SMS frame and its sender.
  using ProcessFrame = std::function<void(const QByteArray& frame, const QString& sender)>;

  TCoreSmsIntakeHooks(TStationOutput& station, TReceiverStatus& status, TRegistryHooks& registryHooks,
                      const TCidCodeReplacer& cidCodes, ProcessFrame processFrame);

  void ProcessSmsFrame(const QByteArray& frame, const QString& sender) override;
  QString ReplaceCidCode(const QString& code) override;
  void SendToMs(std::unique_ptr<TAbstractMsData> event) override;
  void AfterDurable(std::function<void()> action, std::function<void()> lost) override;
  void Send_CommRestore_ifNeed(int unit) override;
  void RebuildUnitSearchText(int unit) override;
  void RepaintDevicesGrid() override;
  void SetDevicesChanged() override;
  void SetDeviceInfoChanged() override;

 private:
  TStationOutput& station_;
  TReceiverStatus& status_;
  TRegistryHooks& registryHooks_;
  const TCidCodeReplacer& cidCodes_;
  ProcessFrame processFrame_;
};

}  // namespace portiva
