/*
 * Readies unit command frames and chooses between sending them now and buffering them.
 * FinishUnitFrame encrypts when needed and appends the check byte. CommandUnitOf copies what the
 * command rules read from a unit record. Deliver finishes a frame, then either appends it to the
 * unit's command buffer or logs it, passes it to the injected send callback, counts it and stamps
 * the time.
 */
#include "receiver/panel/command_delivery.h"

#include <stdexcept>

#include "common/command_frames.h"
#include "common/unit_id_codec.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/command_buffer.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/frame_encryption.h"
#include "receiver/panel/panel_services.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

QByteArray FinishUnitFrame(TUnitStruct& unit, QByteArray frame, bool advance, const QString& encryptionKey,
                           TReceiverLog& log) {
  TOutgoingFrame out = EncryptIfNeed(unit, std::move(frame), advance, encryptionKey);
  if (!out.error.isEmpty()) {
    // An encryption failure is only reported; whatever frame EncryptIfNeed returned still gets its
    // check byte and is used.
    log.ReportError(QStringLiteral("EncryptIfNeed"), std::runtime_error(out.error.toStdString()));
  }
  return AddFrameCrc(std::move(out.frame));
}

command::TCommandUnit CommandUnitOf(int unit, const TUnitStruct& u) {
  command::TCommandUnit c;
  c.unit = unit;
  c.channel = u.channel;
  // A unit has a route when it has a connection object or a non-empty address.
  c.hasRoute = !u.connection.isNull() || !u.address.isEmpty();
  c.account = u.account;
  c.imei = u.imei;
  c.lockStatus = u.configLockStatus;
  c.lockId = u.lockId;
  return c;
}

TCommandDelivery::TCommandDelivery(TUnitTable& units, const TSettings& settings, TReceiverLog& log, TEventSounds& sounds,
                                   std::function<void(int, const QByteArray&)> send, std::function<void()> countSent)
    : units_(units),
      settings_(settings),
      log_(log),
      sounds_(sounds),
      send_(std::move(send)),
      countSent_(std::move(countSent)) {}

TCommandDelivery::Result TCommandDelivery::Deliver(int unit, const QString& name, QByteArray built, bool hold,
                                                   QStringView origin, const QDateTime& now) {
  TUnitStruct& u = units_[unit];
  // The frame ID advances before the send-or-buffer choice, so a buffered command has also used up
  // an ID.
  const QByteArray frame = FinishUnitFrame(u, std::move(built), true, settings_.EncryptionKey, log_);
  // A unit never heard from counts as silent. A last test 200 s before `now` is silent (200 ≥
  // 180); one 100 s before is not.
  const bool silent = !u.lastTestTime.isValid() || u.lastTestTime.secsTo(now) >= kUdpSilentSeconds;
  // For UDP units only silence decides and `hold` is ignored; for every other channel only `hold`
  // decides.
  if (u.channel == kChannelUdp ? silent : hold) {
    u.commandBuffer << CommandBufferEntry(name, frame);
    sounds_.PlayEventSound(kSoundCommandBuffered);
    return Result::Buffered;
  }
  log_.LogCommand(QStringLiteral("[Unit %1] %2Send Cmd <%3> (%4 - %5:%6) [Frame ID: %7]")
                      .arg(UnitIdText(unit), origin, name, u.account, u.address, QString::number(u.port),
                           QString::number(u.frameId)),
                  unit);
  send_(unit, frame);
  countSent_();
  // Records the frame ID this lock or unlock frame went out with.
  if (name == command::kLockConfig || name == command::kUnlockConfig) u.lockCommandFrameId = u.frameId;
  sounds_.PlayEventSound(kSoundCommandSent);
  u.lastCommandTime = now;
  return Result::Sent;
}

}  // namespace portiva
