/*
 * Makes a built frame ready for a unit by passing that unit's record, the EncryptionKey setting
 * and the log to FinishUnitFrame.
 */
#include "receiver/panel/panel_services.h"

#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/command_delivery.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

QByteArray TPanelServices::FinishFrame(int unit, QByteArray frame, bool advance) const {
  return FinishUnitFrame(units[unit], std::move(frame), advance, settings.EncryptionKey, log);
}

}  // namespace portiva
