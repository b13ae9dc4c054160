#pragma once
// UpdateMsControls: what the settings dialog's monitoring-station group shows for the chosen link
// type and protocol, and the settings it sets at once. Pure over a TSettings; main thread.

#include "receiver/config/settings.h"

#include <QString>

namespace portiva {

// The group's controls as the operator left them (item indexes of the three combo boxes).
struct TMsControlsInput {
  int commTypeItem = 0;  // 0 None, 1 COM, 2 IP
  int protocolItem = 0;  // 0 "AdemcoCID", 1 "SIA-IP (2013)"
  QString comPort;       // the selected serial port, empty when none
  QString ipText;        // "address:port"
  int tokenItem = 0;     // 0 ADM-CID, 1 SIA-DCS
};

struct TMsControlVisibility {
  bool visible = false;
  bool enabled = false;
};

// What the group shows afterwards. Each label takes its control's state.
struct TMsControlsState {
  int protocolItem = 0;  // COM forces "AdemcoCID"
  TMsControlVisibility protocol, comPort, address, token;
};

// `previous`: the state before, for the controls a link type leaves as they were.
TMsControlsState UpdateMsControls(const TMsControlsInput& input, const TMsControlsState& previous, TSettings& settings);

}  // namespace portiva
