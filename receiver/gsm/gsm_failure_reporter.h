#pragma once
// TGsmFailureReporter: reports GSM modem and GSM network failures and their restores to the
// monitoring station as configurable Contact ID events, and keeps the reported state in the
// settings. Main thread only; borrows the settings, which must outlive it.

#include <QString>

#include <functional>
#include <memory>

namespace portiva {

class TAbstractMsData;
class TSettings;

class TGsmFailureReporter {
 public:
  // sendToMs hands an event to the station output (which queues it whenever a protocol object
  // exists); saveSettings writes the settings file so the stored state survives a restart.
  using SendToMs = std::function<void(std::unique_ptr<TAbstractMsData>)>;
  using SaveSettings = std::function<void()>;

  TGsmFailureReporter(TSettings& settings, SendToMs sendToMs, SaveSettings saveSettings);

  void SetGsmModemFailure(bool failed);
  void SetGsmNetworkFailure(bool failed);

 private:
  void Report(bool detection, bool& detected, const QString& cidMsg, bool failed);

  TSettings& settings_;
  SendToMs sendToMs_;
  SaveSettings saveSettings_;
};

}  // namespace portiva
