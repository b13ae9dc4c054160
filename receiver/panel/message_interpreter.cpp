/*
 * Takes each received frame through one pass: validate it, log the receive line, route it to a
 * unit record, run the type's handler, then bring the record and its stored fields up to date.
 * TFrameCall carries the frame, the resolved unit, a snapshot of the record taken before this
 * frame changed it, and the flags that handlers set. The later steps compare the live record with
 * that snapshot to decide what to log and which database fields to write. The route, cipher memory
 * and event account are recorded before the handler runs, and any exception ends the pass with a
 * report.
 */
#include "receiver/panel/message_interpreter.h"

#include <QTcpSocket>
#include <exception>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/command_frame_builder.h"
#include "common/command_frames.h"
#include "common/frame_fields.h"
#include "common/frame_format.h"
#include "common/ip_text.h"
#include "common/unit_id_codec.h"
#include "common/watch_dog.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/command_buffer.h"
#include "receiver/panel/frame_encryption.h"
#include "receiver/panel/frame_handlers.h"
#include "receiver/panel/frame_validator.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/station_output.h"
#include "receiver/panel/unit_commands.h"
#include "receiver/panel/unit_zero_search.h"
#include "receiver/registry/connection_close.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/registry_hooks.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_search.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/registry/unit_text.h"

namespace portiva {

namespace {

using namespace frame;

// Stored addresses are cut to 15 characters, and UpdateRecord and UpdateRoute compare using the
// same cut, so an unchanged long address does not count as changed.
constexpr int kAddressMax = 15;

QString Number(qint64 value) { return QString::number(value); }

// The received bytes as the logs show them; only full-log mode and parse errors need them.
QString ReceivedHex(const TFrameCall& call) { return HexPrefix(call.received, kMaxUnitFrameLength); }

}  // namespace

TMessageInterpreter::TMessageInterpreter(const TPanelServices& services, TStationOutput& station, TFrameHandlers& handlers,
                                       TUnitCommands& commands, TWatchDog& commandWatchdog)
    : services_(services),
      station_(station),
      handlers_(handlers),
      commands_(commands),
      commandWatchdog_(commandWatchdog) {}

void TMessageInterpreter::Write(int unit, int offset, const QByteArray& bytes) {
  services_.database.WriteUnitFieldLater(unit, offset, bytes);
}

// Builds the call from the transport data. An exception from any step, such as DeHex on an
// odd-length key, is reported and ends this frame's pass.
void TMessageInterpreter::ProcessRecMsg(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                                       const QString& address) {
  try {
    TFrameCall call;
    call.channel = channel;
    call.connection = connection;
    call.received = frame;
    call.port = port;
    call.address = address;
    Interpret(call);
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("ProcessRecMsg"), e);
  }
}

void TMessageInterpreter::Interpret(TFrameCall& call) {
  TUnitTable& units = services_.units;
  call.n = int(call.received.size());
  const QString channelName = ChannelName(call.channel);
  // The lookup holds the unit table by reference and is used only during this call.
  const TFrameVerdict verdict = ValidateFrame(call.received, services_.settings.EncryptionKey,
                                             [&units](const QString& imei) { return FindUnitByImei(units, imei); });
  // Uses the unit ID the frame carries, before FindUnit may move the frame to another unit, and -1
  // for a rejected frame that has none.
  call.commandWindow = commands_.InCommandWindow(verdict.unit);

  // Receive line: on its own with the raw bytes in full-log mode, else the prefix of the type line.
  const bool sms = call.channel == kChannelSms;
  const QString receiveText = sms ? QStringLiteral("Receive %1 from %2 (%3 b.): ")
                                        .arg(channelName, call.address, Number(call.n))
                                  : QStringLiteral("Receive from %1 %2:%3 (%4 b.): ")
                                        .arg(channelName, call.address, Number(call.port), Number(call.n));
  // In full-log mode the receive line goes out alone with the raw bytes; otherwise it becomes
  // call.prefix, which TypeLine and Important put in front of the handler's first lines.
  if (services_.settings.FullLog) {
    const QString receivedHex = ReceivedHex(call);
    const QString line = receiveText + (sms ? receivedHex : QStringLiteral("0x") + receivedHex);
    if (call.commandWindow) {
      services_.log.LogCommand(line, verdict.unit);
    } else {
      services_.log.LogSystem(line, verdict.unit, 0);
    }
  } else {
    call.prefix = receiveText;
  }

  // Set before the validity test, so ParseError sees the rejected frame or the failed decryption
  // attempt.
  call.plain = verdict.plain;
  call.mode = verdict.mode;
  if (!verdict.valid) return ParseError(call, verdict.error);

  // plain differs from received only after decryption, which also drops the check byte.
  if (verdict.plain != call.received && services_.settings.FullLog) {
    services_.log.LogSystem(QStringLiteral("[%1]decrypted msg(%2): %3")
                                .arg(Number(verdict.mode), Number(verdict.plain.size()), Hex(verdict.plain)),
                            verdict.unit, 0);
  }

  // A sender the whitelist refuses changes nothing about any unit: no route, account or restore.
  if (sms && quint8(call.plain[kTypeOffset]) == from_unit::kSmsEvent && !handlers_.AdmitsSmsSender(call)) return;

  // carriedUnit keeps the ID from the frame for the ID-change notice, and snapshot is the record
  // before any change from this frame. SMS frames skip FindUnit, so the unit from the IMEI lookup
  // stands.
  call.unit = verdict.unit;
  call.carriedUnit = verdict.unit;
  call.snapshot = units[call.unit];
  if (!sms) FindUnit(call);

  // RecordRoute has already put the new socket into the record, so the old connection is taken
  // from the snapshot.
  RecordRoute(call, call.unit);
  CloseOldConnection(call.snapshot, call, call.unit);

  call.now = services_.clock.now();
  call.type = quint8(call.plain[kTypeOffset]);
  call.marker = quint8(call.plain[kMarkerOffset]);
  // The frame ID is big-endian: bytes 0x01 0x02 give 258.
  call.frameId = quint16(quint8(call.plain[kFrameIdOffset]) << 8 | quint8(call.plain[kFrameIdOffset + 1]));
  call.unitText = UnitIdText(call.unit);
  // The cipher memory and the event account come from this frame before the handler runs, so the
  // handler's log lines show the new account.
  RememberFrameCipher(units[call.unit], call.plain, call.mode);
  TakeEventAccount(call);
  station_.Send_CommRestore_ifNeed(call.unit);

  // ended, set after a unit-number request, skips FollowUp, so no record update follows that
  // frame.
  handlers_.Handle(call);
  if (call.ended) return;
  FollowUp(call);
}

// A nonzero unit is checked against the frame's event account and may move to another unit; unit 0
// is searched for by FindUnitForUnitZero. When a match is found the snapshot is taken again from
// the matched unit, so later comparisons use that record.
void TMessageInterpreter::FindUnit(TFrameCall& call) {
  if (call.unit != 0) {
    const AccountCheck check = CheckUnitAccount(call.plain, call.unit);
    call.found = check.found;
    if (check.found) call.unit = check.unit;
  } else {
    const TUnitZeroMatch match = FindUnitForUnitZero(call.plain, services_.units, station_.IsCidLineProtocol());
    services_.log.LogDisplay(match.logText, -1);
    call.found = match.found;
    if (match.found) call.unit = match.unit;
  }
  if (call.found) call.snapshot = services_.units[call.unit];
}

void TMessageInterpreter::RecordRoute(TFrameCall& call, int unit) {
  TUnitStruct& u = services_.units[unit];
  u.channel = quint8(call.channel);
  u.connection = call.connection;
  // Tells the transport which unit this socket now serves.
  TPanelTransport::NoteUnitOfConnection(call.connection.data(), unit);
  u.address = call.address.left(kAddressMax);
  u.port = call.port;
}

void TMessageInterpreter::CloseOldConnection(const TUnitStruct& before, const TFrameCall& call, int unit) {
  QTcpSocket* old = before.connection.data();
  // Closes only when the record had a socket and it differs from this frame's; a close error is
  // reported and the pass goes on.
  if (!old || old == call.connection.data()) return;
  try {
    services_.log.LogDisplay(QStringLiteral("[Unit %1] Close old tcp socket [%2]").arg(UnitIdText(unit), PeerText(old)),
                             unit);
    CloseSupersededConnection(old);
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("ProcessRecMsg [Close old tcp]"), e);
  }
}

// The account bytes depend on type and length. A type 0x06 frame of the table length has the short
// account, one of kCidEventLongLength has the long one, and any other length gives an empty text.
// Type 0x35 uses a field 4 characters shorter at its own offset under the line protocol. Other
// types give an empty text, and every result is upper-cased.
QString TMessageInterpreter::EventAccount(const QByteArray& f, int length) const {
  if (f.isEmpty()) return {};
  QByteArrayView account;
  switch (quint8(f[kTypeOffset])) {
    case from_unit::kCidEvent:
      if (length == UnitFrameLength(from_unit::kCidEvent)) {
        account = Field(f, kCidAccountOffset, kCidShortAccountSize);
      } else if (length == kCidEventLongLength) {
        account = Field(f, kCidAccountOffset, kCidLongAccountSize);
      }
      break;
    case from_unit::kSmsEvent:
      account = station_.IsCidLineProtocol() ? Field(f, kSmsEventShortAccountOffset, kSmsEventAccountSize - 4)
                                             : Field(f, kSmsEventAccountOffset, kSmsEventAccountSize);
      break;
    default:
      break;
  }
  return QString::fromLatin1(account).toUpper();
}

// An invalid account is logged and leaves the record's account unchanged.
void TMessageInterpreter::TakeEventAccount(TFrameCall& call) {
  if (call.type != from_unit::kCidEvent && call.type != from_unit::kSmsEvent) return;
  const QString account = EventAccount(call.plain, call.n);
  if (IsAccountText(account)) {
    services_.units[call.unit].account = account;
  } else {
    services_.log.LogImportant(QStringLiteral("[Unit %1] Invalid Account: [%2]")
                                   .arg(call.unitText, QString::fromLatin1(DotControlChars(account.toLatin1()))),
                               call.unit);
  }
}

// Returns the unit that should take this frame. Non-event frames yield no account, and an
// out-of-range unit returns the frame's own unit unfound. When the record has an account or the
// frame's account is short, a mismatch that involves a long account redirects the frame. For
// example, unit 5 holding "1234" and receiving "1234ABCD" moves to the in-use or reserved unit
// that holds "1234ABCD" and a full IMEI.
TMessageInterpreter::AccountCheck TMessageInterpreter::CheckUnitAccount(const QByteArray& plain, int unit) {
  const AccountCheck notFound{false, unit};
  const QString account = EventAccount(plain, int(plain.size()));
  if (!IsAccountText(account) || !TUnitTable::IsValidId(unit)) return notFound;
  TUnitTable& units = services_.units;
  const QString own = units[unit].account;
  if (!own.isEmpty() || account.size() != kLongAccountChars) {
    if ((own.size() == kLongAccountChars || account.size() == kLongAccountChars) && own != account) {
      for (int other = 1; other <= kMaxUnitId; ++other) {
        const TUnitStruct& u = units[other];
        if (u.inUseOrReserved() && u.account == account && u.imei.size() == kImeiChars) return {true, other};
      }
    }
    return notFound;
  }
  // An 8-character account identifies a device: the unit that held it before is gone.
  for (int other = 1; other <= kMaxUnitId; ++other) {
    // Reached only by a record without an account that receives a long account. The first other
    // unit holding that account is removed fully, and the frame stays with its own unit, which
    // then takes the account in TakeEventAccount.
    if (other == unit || !units[other].inUseOrReserved() || units[other].account != account) continue;
    services_.database.RemoveUnitFully(other);
    services_.log.LogImportant(QStringLiteral("old Unit [%1] has been deleted").arg(UnitIdText(other)), -1);
    services_.status.SetDevicesChanged();
    services_.status.RequestGridRepaint();
    break;
  }
  return notFound;
}

void TMessageInterpreter::FollowUp(TFrameCall& call) {
  // An unmatched unit 0 with an IMEI from its handler, not over SMS, gets a new unit number. Any
  // other unit 0 frame only closes its connection, and every other unit gets its record updated.
  if (!call.found && call.unit == 0 && call.frameImei.size() == kImeiChars && call.channel != kChannelSms) {
    return AssignUnitNumber(call);
  }
  if (call.unit == 0) {
    services_.log.LogDisplay(QStringLiteral("Unit [0000] do not append to \"AllDevices\" List"), -1);
    return ReleaseUnitZero();
  }
  UpdateRecord(call);
}

// Closes unit 0's socket when it has one; a close error is reported only.
void TMessageInterpreter::ReleaseUnitZero() {
  TUnitStruct& zero = services_.units[0];
  if (zero.connection.isNull()) return;
  try {
    services_.log.LogDisplay(
        QStringLiteral("[Unit %1] Close tcp socket [%2]").arg(UnitIdText(0), PeerText(zero.connection.data())), 0);
    CloseServedConnection(zero);
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("ProcessRecMsg [Close tcp]"), e);
  }
}

// Reserves the first free number for the IMEI and unit 0's account, sends a change-ID command
// addressed to unit 0, then closes unit 0's connection; no unit record is updated from this frame.
void TMessageInterpreter::AssignUnitNumber(TFrameCall& call) {
  TUnitTable& units = services_.units;
  const QString newUnitText = ReserveFreeUnit(units, call.frameImei, units[0].account);
  services_.log.LogSystem(QStringLiteral("Found First Free UnitNr: %1").arg(newUnitText), -1, 0);
  const QByteArray answer =
      services_.FinishFrame(0, BuildChangeUnitIdFrame(0, call.frameImei, newUnitText.toInt(nullptr, 16)), false);
  services_.transport.SendToUnit(0, answer);
  services_.log.LogSystem(QStringLiteral("Send New UnitNr=\"%1\"  (0x%2)").arg(newUnitText, Hex(answer)), -1, 0);
  try {
    CloseServedConnection(units[0]);
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("ProcessRecMsg [Close tcp]"), e);
  }
}

// Runs while the record is not in use. A due pending ID change copies the old ID's record here and
// then removes the old one.
void TMessageInterpreter::FirstMessage(TFrameCall& call) {
  const int unit = call.unit;
  services_.database.FirstMessage(unit);
  services_.log.LogDisplay(QStringLiteral("[Unit %1] FIRST MSG").arg(call.unitText), unit);
  services_.units[unit].firstMessageTime = call.now;
  Write(unit, dbfield::kFirstMsgTime, DbTimeBytes(call.now));

  if (const std::optional<int> old = commands_.pendingUnitIds().TakeIfDue(unit, call.now)) {
    services_.log.LogImportant(
        QStringLiteral("UnitID changed [%1] -> [%2]").arg(UnitIdText(*old), call.unitText), -1);
    services_.database.CopyUnit(*old, unit);
    // The copy carries the old ID's route; the unit is reachable where this frame came from.
    RecordRoute(call, unit);
    services_.database.RemoveUnitFully(*old);
    services_.log.LogImportant(QStringLiteral("old Unit [%1] has been deleted").arg(UnitIdText(*old)), -1);
    services_.hooks.GoToUnit(unit);
  }
  call.changed = true;

  // Over TCP, a ping, GSM level or CID event brings a device-info request and sets
  // autoInfoRequest, which OnDeviceInfo then follows with an automatic-test request.
  const bool asksInfo = call.type == from_unit::kPing || call.type == from_unit::kGsmLevel ||
                        call.type == from_unit::kCidEvent;
  if (asksInfo && call.channel == kChannelTcp) {
    commands_.SendCMDu(unit, command::kGetDeviceInfo);
    services_.units[unit].autoInfoRequest = 1;
  }
}

// The change is logged only when an earlier address existed; the text names the channel if it
// changed, else the IP for non-SMS or the phone for SMS.
void TMessageInterpreter::UpdateRoute(TFrameCall& call) {
  const int unit = call.unit;
  const TUnitStruct& u = services_.units[unit];
  const TUnitStruct& s = call.snapshot;
  const QString address = call.address.left(kAddressMax);
  if (s.address != address && !s.address.isEmpty()) {
    const char* format = call.channel != s.channel    ? "[Unit %1] [Account %2] Changed Communication channel: [%3] -> [%4]"
                         : call.channel != kChannelSms ? "[Unit %1] [Account %2] Changed IP: [%3] -> [%4]"
                                                       : "[Unit %1] [Account %2] Changed Phone: [%3] -> [%4]";
    services_.log.LogSystem(QString::fromLatin1(format).arg(call.unitText, u.account, s.address, address), unit, 0);
  }
  // Non-SMS routes are written as the 32-bit value from IPToInt followed by the 16-bit port.
  if (call.channel != kChannelSms) {
    Write(unit, dbfield::kAddress, DbU32Bytes(IPToInt(address)) + DbU16Bytes(quint16(call.port)));
  }
  services_.status.SetDeviceInfoChanged();
  call.changed = true;
}

// Compares the live record with call.snapshot field by field, queues a database write for each
// difference and sets call.changed. FirstMessage runs first for a record not yet in use.
void TMessageInterpreter::UpdateRecord(TFrameCall& call) {
  const int unit = call.unit;
  TUnitStruct& u = services_.units[unit];
  const TUnitStruct& s = call.snapshot;
  TReceiverLog& log = services_.log;

  if (u.inUse != 1) FirstMessage(call);

  // After FindUnit matched, a unit with a full IMEI is told its resolved ID: the notice is
  // addressed with the carried ID and sent over the resolved unit's route.
  if (call.found && u.imei.size() == kImeiChars) {
    const QByteArray notice = services_.FinishFrame(
        call.carriedUnit, BuildChangeUnitIdFrame(call.carriedUnit, u.imei, unit), false);
    services_.transport.SendToUnit(unit, notice);
    const QString text = QStringLiteral("Updating UnitID on Device: %1").arg(call.unitText);
    if (call.commandWindow) {
      log.LogCommand(text, unit);
    } else {
      log.LogImportant(text, unit);
    }
  }

  if (!call.frameFirmwareText.isEmpty() && call.frameFirmwareText != s.firmwareText) {
    log.LogImportant(QStringLiteral("[Unit %1] [Account %2] Changed fwVer: [%3] -> [%4]")
                         .arg(call.unitText, u.account, s.firmwareText, call.frameFirmwareText),
                     unit);
    u.firmwareRaw = call.frameFirmwareRaw;
    u.firmwareText = call.frameFirmwareText;
    // The raw firmware is written padded with zero bytes or cut to exactly 3 bytes.
    Write(unit, dbfield::kFirmware, u.firmwareRaw.leftJustified(3, '\0', true));
    call.changed = true;
  }

  // TakeEventAccount may have set the account during this pass; a first account is logged as
  // updated, a different one as changed.
  if (IsAccountText(u.account) && u.account != s.account) {
    if (!s.account.isEmpty()) {
      log.LogImportant(
          QStringLiteral("[Unit %1] Changed Account: [%2] -> [%3]").arg(call.unitText, s.account, u.account), unit);
    } else {
      log.LogImportant(QStringLiteral("[Unit %1] Updated Account to [%2]").arg(call.unitText, u.account), unit);
    }
    Write(unit, dbfield::kAccount, DbAccountBytes(u.account));
    call.changed = true;
  }
  // A reserved record is confirmed by whichever comes first, an account or a full IMEI: the value
  // is written again and reserved is cleared, so the later block no longer runs.
  if (!u.account.isEmpty() && u.reserved == 1) {
    log.LogImportant(QStringLiteral("[Unit %1] Updated Account to [%2]").arg(call.unitText, u.account), unit);
    Write(unit, dbfield::kAccount, DbAccountBytes(u.account));
    u.reserved = 0;
  }
  if (call.changed) services_.status.SetDevicesChanged();

  if (call.channel != s.channel) {
    // A change from or to the unknown channel is written without a log line.
    if (s.channel != kChannelUnknown && call.channel != kChannelUnknown) {
      log.LogImportant(QStringLiteral("[Unit %1] [Account %2] Changed TrProto: [%3] -> [%4]")
                           .arg(call.unitText, u.account, ChannelName(s.channel), ChannelName(call.channel)),
                       unit);
    }
    Write(unit, dbfield::kChannel, QByteArray(1, char(call.channel)));
    call.changed = true;
  }
  // Uses the same 15-character cut as the stored address.
  if (s.address != call.address.left(kAddressMax) || s.port != call.port) UpdateRoute(call);

  if (!call.frameImei.isEmpty() && call.frameImei != s.imei) {
    log.LogImportant(QStringLiteral("[Unit %1] [Account %2] Changed Imei: [%3] -> [%4]")
                         .arg(call.unitText, u.account, s.imei, call.frameImei),
                     unit);
    u.imei = call.frameImei;
    Write(unit, dbfield::kImei, DbImeiBytes(u.imei));
    call.changed = true;
  }
  if (u.imei.size() == kImeiChars && u.reserved == 1) {
    log.LogImportant(QStringLiteral("[Unit %1] Updated IMEI to [%2]").arg(call.unitText, u.imei), unit);
    Write(unit, dbfield::kImei, DbImeiBytes(u.imei));
    u.reserved = 0;
  }

  // gsmLevel and the lock status are set by their handlers in this pass; only differences from the
  // snapshot are written.
  if (u.gsmLevel != s.gsmLevel) {
    Write(unit, dbfield::kGsmLevel, QByteArray(1, u.gsmLevel));
    call.changed = true;
  }
  if (u.configLockStatus != s.configLockStatus) {
    Write(unit, dbfield::kLockId, DbLockBytes(u.lockId, u.configLockStatus));
    call.changed = true;
  }

  // Every processed frame refreshes the last test time.
  u.lastTestTime = call.now;
  services_.database.StoreLastTestTimeLater(unit);

  // Any frame within the window after a buffered send confirms that command.
  if (commands_.BufferedSendPending(unit)) {
    log.LogCommand(
        QStringLiteral("Delete Buf-Cmd: <%1>").arg(ParseCommandBufferEntry(u.commandBuffer.first()).name), unit);
    u.commandBuffer.removeFirst();
    call.changed = true;
  }
  // While commands remain buffered, the watchdog is started under the unit number.
  if (!u.commandBuffer.isEmpty()) commandWatchdog_.Start(QString::number(unit));

  services_.hooks.RebuildUnitSearchText(unit);
  if (call.changed) services_.status.RequestGridRepaint();
}

// Rejections are counted per peer and kind instead of being logged each time. An SMS rejection
// gets no answer. Another rejection whose unit ID field reads as a valid ID has its route recorded
// and gets a NACK.
void TMessageInterpreter::ParseError(TFrameCall& call, const QString& error) {
  const QString channelName = ChannelName(call.channel);
  const QString receivedHex = ReceivedHex(call);
  // A peer sending junk repeats the same error: it is counted rather than written each time.
  const QString kind = channelName + QLatin1Char(' ') + error;
  if (call.channel == kChannelSms) {
    services_.log.LogImportantFromPeer(call.address, kind,
                                       QStringLiteral("Parse Error!! [ErrTxt=%1] Msg from %2 %3 (%4:) 0x%5")
                                           .arg(error, channelName, call.address, Number(call.n), receivedHex));
    return;
  }
  services_.log.LogImportantFromPeer(
      call.address, kind,
      QStringLiteral("Parse Error!! [ErrTxt=%1] Msg from %2 %3:%4 (%5:) 0x%6")
          .arg(error, channelName, call.address, Number(call.port), Number(call.n), receivedHex));
  // call.plain is the verdict's frame: the received one, or the attempted decryption after a failed one.
  const QByteArrayView unitBytes = Field(call.plain, kUnitIdOffset, kUnitIdSize);
  if (!IsUnitIdBytes(unitBytes)) return;
  const int unit = UnitIdFromBytes(unitBytes);
  if (!TUnitTable::IsValidId(unit)) return;
  // The record still holds the previous socket here, so the close check must come before
  // RecordRoute replaces it.
  CloseOldConnection(services_.units[unit], call, unit);
  RecordRoute(call, unit);
  services_.transport.SendNACK(unit, call.plain);
}

}  // namespace portiva
