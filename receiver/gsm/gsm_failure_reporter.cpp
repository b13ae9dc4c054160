/*
 * Turns changes in modem and network failure into Contact ID trouble and restore events for the
 * station, and remembers the last reported state in the settings. Both public calls share Report,
 * which acts only on a change while detection is enabled for that kind.
 */
#include "receiver/gsm/gsm_failure_reporter.h"

#include "common/byte_text.h"
#include "receiver/config/settings.h"
#include "receiver/station/ms_data.h"

namespace portiva {

TGsmFailureReporter::TGsmFailureReporter(TSettings& settings, SendToMs sendToMs, SaveSettings saveSettings)
    : settings_(settings), sendToMs_(std::move(sendToMs)), saveSettings_(std::move(saveSettings)) {}

void TGsmFailureReporter::SetGsmModemFailure(bool failed) {
  Report(settings_.GSMmodemFailDetection, settings_.GSMmodemFailDetected, settings_.GSMmodem_CIDMsg, failed);
}

void TGsmFailureReporter::SetGsmNetworkFailure(bool failed) {
  Report(settings_.GSMnetworkFailDetection, settings_.GSMnetworkFailDetected, settings_.GSMnetwork_CIDMsg, failed);
}

void TGsmFailureReporter::Report(bool detection, bool& detected, const QString& cidMsg, bool failed) {
  // A repeated state, or detection switched off, sends nothing and saves nothing.
  if (!detection || failed == detected) return;
  detected = failed;
  // Made whenever a station output exists, link up or not: it queues the event until the link is up.
  if (cidMsg.size() == 8 && IsDigitText(cidMsg) && sendToMs_) {
    const TCidMsgFields f = SplitCidMsg(cidMsg);
    const QString& account = settings_.CTFlood_VantorAccountID;
    if (failed) {
      sendToMs_(std::make_unique<TMsComTrouble>(settings_.GSMReceiverNumber, account, settings_.GSMLineNumber,
                                                f.EventCode, f.Group, f.Zone));
    } else {
      sendToMs_(std::make_unique<TMsComRestore>(settings_.GSMReceiverNumber, account, settings_.GSMLineNumber,
                                                f.EventCode, f.Group, f.Zone));
    }
  }
  // The settings are saved whenever the state changed, even when the CID message was not eight
  // digits and so no event went out.
  if (saveSettings_) saveSettings_();
}

}  // namespace portiva
