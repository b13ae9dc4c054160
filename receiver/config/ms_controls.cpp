/*
 * Maps the monitoring-station combo box choices to each control's visibility and enabled state. It
 * writes the chosen link, protocol, port, address and token into the settings at once.
 */
#include "receiver/config/ms_controls.h"

#include "common/ip_text.h"

namespace portiva {

TMsControlsState UpdateMsControls(const TMsControlsInput& in, const TMsControlsState& previous, TSettings& s) {
  using Link = TMsCommunicationTypeEnum;
  // Starts from the previous state, so fields a link type does not set keep their last values.
  TMsControlsState st = previous;
  st.protocolItem = in.protocolItem;
  Link type = Link::None;
  switch (in.commTypeItem) {
    case 1:
      type = Link::COM;
      // COM allows only AdemcoCID: the protocol combo is shown but disabled and forced to item 0.
      st.protocolItem = 0;
      st.protocol = {true, false};
      st.comPort = {true, true};
      st.address = {false, st.address.enabled};
      // Address and token are hidden but keep their enabled flag.
      st.token = {false, st.token.enabled};
      break;
    case 2:
      type = Link::IP;
      st.protocol = {true, false};
      st.comPort = {false, false};
      st.address = {true, true};
      break;
    default:
      st.protocol.visible = st.comPort.visible = st.token.visible = st.address.visible = false;
      break;
  }
  s.MsConnectionType = type;
  // With None only the link type is written; every other Ms field keeps its value.
  if (type == Link::None) return st;

  const TIpPort ip = SplitIPPort(in.ipText);
  if (st.protocolItem == 0) {
    s.MsProtocol = TMsProtcolEnum::AdemcoCid;
    st.token = {false, false};
    if (type == Link::COM) s.MsComPort = in.comPort;
    // An address text that does not split leaves the stored address and port as they were.
    if (type == Link::IP && ip.valid) {
      s.MsIpAddress = ip.address;
      s.MsPort = ip.port;
    }
  } else {
    s.MsProtocol = TMsProtcolEnum::SiaIp2013;
    st.token = {true, true};
    // With SIA-IP the token is stored only together with a valid address.
    if (ip.valid) {
      s.MsIpAddress = ip.address;
      s.MsPort = ip.port;
      s.MsSiaIpToken = in.tokenItem == 1 ? TMsSiaIpTokenEnum::SIA_DCS : TMsSiaIpTokenEnum::ADM_CID;
    }
  }
  return st;
}

}  // namespace portiva
