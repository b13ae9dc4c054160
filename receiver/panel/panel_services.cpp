#include "receiver/panel/panel_services.h"

#include <stdexcept>

#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/frame_encryption.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

QByteArray PanelServices::FinishFrame(int unit, QByteArray frame, bool advance) const {
  OutgoingFrame out = EncryptIfNeed(units[unit], std::move(frame), advance, settings.EncryptionKey);
  if (!out.error.isEmpty()) {
    log.ReportError(QStringLiteral("EncryptIfNeed"), std::runtime_error(out.error.toStdString()));
  }
  return AddFrameCrc(std::move(out.frame));
}

}  // namespace portiva
