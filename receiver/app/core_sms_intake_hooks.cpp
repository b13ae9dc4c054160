/*
 * Answers the SMS intake's hooks by forwarding each one to the borrowed core part that owns it.
 * Station calls go to the station output. Change flags and grid repaints go to the receiver
 * status, search-text rebuilds to the registry hooks, and code replacement to the CID replacer.
 * Frames go through the stored ProcessFrame callback.
 */
#include "receiver/app/core_sms_intake_hooks.h"

#include "receiver/panel/cid_code_replacer.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/station_output.h"
#include "receiver/registry/registry_hooks.h"

namespace portiva {

TCoreSmsIntakeHooks::TCoreSmsIntakeHooks(TStationOutput& station, TReceiverStatus& status, TRegistryHooks& registryHooks,
                                         const TCidCodeReplacer& cidCodes, ProcessFrame processFrame)
    : station_(station),
      status_(status),
      registryHooks_(registryHooks),
      cidCodes_(cidCodes),
      processFrame_(std::move(processFrame)) {}

void TCoreSmsIntakeHooks::ProcessSmsFrame(const QByteArray& frame, const QString& sender) {
  // An empty callback drops the frame without any report.
  if (processFrame_) processFrame_(frame, sender);
}

QString TCoreSmsIntakeHooks::ReplaceCidCode(const QString& code) { return cidCodes_.ReplaceCidCode(code); }

void TCoreSmsIntakeHooks::SendToMs(std::unique_ptr<TAbstractMsData> event) { station_.SendToMs(std::move(event)); }

void TCoreSmsIntakeHooks::AfterDurable(std::function<void()> action, std::function<void()> lost) {
  // Both callbacks are handed to the station output unchanged; when each one runs is decided
  // there.
  station_.AfterDurable(std::move(action), std::move(lost));
}

void TCoreSmsIntakeHooks::Send_CommRestore_ifNeed(int unit) { station_.Send_CommRestore_ifNeed(unit); }

void TCoreSmsIntakeHooks::RebuildUnitSearchText(int unit) { registryHooks_.RebuildUnitSearchText(unit); }

// The repaint is only requested through the status object, not done here.
void TCoreSmsIntakeHooks::RepaintDevicesGrid() { status_.RequestGridRepaint(); }

void TCoreSmsIntakeHooks::SetDevicesChanged() { status_.SetDevicesChanged(); }

void TCoreSmsIntakeHooks::SetDeviceInfoChanged() { status_.SetDeviceInfoChanged(); }

}  // namespace portiva
