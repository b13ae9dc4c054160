/*
 * Dispatches each validated frame from a unit by type to a handler. The handler logs a type line
 * (to the command log while the unit's command window is open, otherwise to the system log),
 * stores what the frame reports in the unit record, and answers with ACK, or NACK for out-of-range
 * values. Handlers report back through the TFrameCall: changed marks a record change, ended stops
 * ProcessRecMsg, and frameImei and the firmware fields carry reported values that the caller later
 * compares with its snapshot.
 */
#include "receiver/panel/frame_handlers.h"

#include <exception>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/command_frames.h"
#include "common/frame_fields.h"
#include "common/frame_format.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/frame_builder.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/station_output.h"
#include "receiver/panel/unit_commands.h"
#include "receiver/registry/connection_close.h"
#include "receiver/registry/unit_search.h"
#include "receiver/registry/unit_text.h"

namespace portiva {

namespace {

using namespace frame;

// A temperature frame holds a sensor count, then four-byte entries of number, state, an unread
// byte and value; at most eight entries are read.
constexpr int kTemperatureCountOffset = 8;
constexpr int kTemperatureEntryOffset = 9;
constexpr int kTemperatureEntrySize = 4;
constexpr int kMaxTemperatureSensors = 8;
constexpr int kLockStateOffset = 8;
constexpr int kIccidMinChars = 19;

QString Latin1(QByteArrayView bytes) { return QString::fromLatin1(bytes); }

// Leading and trailing spaces and control characters are not part of an ICCID.
QString TrimmedIccid(QByteArrayView bytes) {
  while (!bytes.isEmpty() && quint8(bytes.front()) <= ' ') bytes = bytes.sliced(1);
  while (!bytes.isEmpty() && quint8(bytes.back()) <= ' ') bytes.chop(1);
  return Latin1(bytes);
}

// Applied after trimming; only texts of exactly 19 or kIccidSize hexadecimal characters pass.
bool IsIccid(const QString& text) {
  return IsHexText(text) && (text.size() == kIccidMinChars || text.size() == kIccidSize);
}

// States 1 and 2 print the value, 16 and 17 print it with a minus sign, and any other state prints
// no value. For example, number 3, state 17, value 5 gives [No.3] [-DISCONNECTED/NOT WORKING-] [-5
// oC].
QString TemperatureLine(int number, int state, int value) {
  const QString no = QString::number(number);
  const QString degrees = QString::number(value);
  switch (state) {
    case 1: return QStringLiteral("[No.%1] [-CONNECTED-] [%2 oC]").arg(no, degrees);
    case 2: return QStringLiteral("[No.%1] [-DISCONNECTED/NOT WORKING-] [%2 oC]").arg(no, degrees);
    case 16: return QStringLiteral("[No.%1] [-CONNECTED-] [-%2 oC]").arg(no, degrees);
    case 17: return QStringLiteral("[No.%1] [-DISCONNECTED/NOT WORKING-] [-%2 oC]").arg(no, degrees);
    default: return QStringLiteral("[No.%1] [-NOT CONNECTED-]").arg(no);
  }
}

}  // namespace

TFrameHandlers::TFrameHandlers(const TPanelServices& services, TStationOutput& station, TSmsWhitelistCheck& whitelist,
                               const TCidCodeReplacer& cidCodes, TUnitCommands& commands)
    : services_(services), station_(station), whitelist_(whitelist), cidCodes_(cidCodes), commands_(commands) {}

void TFrameHandlers::Handle(TFrameCall& call) {
  switch (call.type) {
    case from_unit::kAck: return OnCommandAnswer(call, false);
    case from_unit::kNack: return OnCommandAnswer(call, true);
    case from_unit::kCidEvent: return OnCidEvent(call);
    case from_unit::kTimeRequest: return OnTimeRequest(call);
    case from_unit::kUnitNumberRequest: return OnUnitNumberRequest(call);
    case from_unit::kPingWithIdentity: return OnPingWithIdentity(call);
    case from_unit::kPing: return OnPing(call);
    case from_unit::kGsmLevel: return OnGsmLevel(call);
    case from_unit::kPartitionStatus: return OnPartitionStatus(call);
    case from_unit::kTemperatures: return OnTemperatures(call);
    case from_unit::kDeviceInfo: return OnDeviceInfo(call);
    case from_unit::kGsmInfo: return OnGsmInfo(call);
    case from_unit::kSmsEvent: return OnSmsEvent(call);
    case from_unit::kLockStatus: return OnLockStatus(call);
    default: return;  // validation lets no other type through
  }
}

QString TFrameHandlers::CommonPart(const TFrameCall& call, const QString& account) {
  return QStringLiteral("[Unit %1] [Account %2] [FrameID=%3]").arg(call.unitText, account, QString::number(call.frameId));
}

// Uses the account in the record at this moment, which TakeEventAccount has already set from an
// event frame.
void TFrameHandlers::TypeLine(const TFrameCall& call, const QString& tail) {
  LikeTypeLine(call, call.prefix + CommonPart(call, services_.units[call.unit].account) + QLatin1Char(' ') + tail);
}

void TFrameHandlers::LikeTypeLine(const TFrameCall& call, const QString& text) {
  if (call.commandWindow) {
    services_.log.LogCommand(text, call.unit);
  } else {
    services_.log.LogSystem(text, call.unit, 0);
  }
}

void TFrameHandlers::Important(const TFrameCall& call, const QString& what) {
  services_.log.LogImportant(call.prefix + what, call.unit);
}

void TFrameHandlers::Ack(const TFrameCall& call) { services_.transport.SendACK(call.unit, call.plain); }

// Sends to the unit stay held until the station calls one of the two callbacks: success sends the
// ACK and then releases, failure only releases. The callbacks capture the unit number and a copy
// of the plain frame rather than call, and they hold the transport by reference.
void TFrameHandlers::AckWhenDurable(const TFrameCall& call) {
  TPanelTransport& transport = services_.transport;
  transport.HoldSends(call.unit);
  station_.AfterDurable(
      [&transport, unit = call.unit, plain = call.plain] {
        transport.SendACK(unit, plain);
        transport.ReleaseSends(unit);
      },
      [&transport, unit = call.unit] { transport.ReleaseSends(unit); });
}

void TFrameHandlers::Nack(const TFrameCall& call) { services_.transport.SendNACK(call.unit, call.plain); }

void TFrameHandlers::InvalidAnswer(const TFrameCall& call) {
  Important(call, QStringLiteral(" - invalid answer"));
  Nack(call);
}

// The answer goes to the command log whatever the window. An answer whose frame ID matches the
// pending lock command clears the wait and asks for the lock status.
void TFrameHandlers::OnCommandAnswer(TFrameCall& call, bool nack) {
  TUnitStruct& u = services_.units[call.unit];
  services_.log.LogCommand(call.prefix + CommonPart(call, u.account) +
                               (nack ? QStringLiteral(" [-= NACK =-]")
                                     : QStringLiteral(" [-= Command delivered successfully =- ]")),
                           call.unit);
  services_.sounds.PlayEventSound(nack ? kSoundRefusedOrNack : kSoundCommandDelivered);
  // 0 means no lock command is waiting: an answer with frame ID 0 must not look like its answer.
  if (u.lockCommandFrameId != 0 && u.lockCommandFrameId == call.frameId) {
    u.lockCommandFrameId = 0;
    commands_.SendCMDu(call.unit, command::kGetLockStatus);
  }
  // A pending lock command more than one ID behind is given up: when waiting for 10, an answer
  // with ID 12 clears it and one with 11 does not. The comparison is done in int, so 65535 + 1
  // does not wrap to 0.
  if (u.lockCommandFrameId != 0 && int(u.lockCommandFrameId) + 1 < int(call.frameId)) u.lockCommandFrameId = 0;
}

void TFrameHandlers::OnTimeRequest(TFrameCall& call) {
  TypeLine(call, QStringLiteral("[Set Time Request]"));
  const QByteArray answer =
      services_.FinishFrame(call.unit, BuildTimeAnswerFrame(call.plain, services_.clock.now()), false);
  services_.transport.SendToUnit(call.unit, answer);
  LikeTypeLine(call, QStringLiteral("Send New Time  (0x%1)").arg(Hex(answer)));
}

// A known unit keeps its number; an unknown one gets the first free number, reserved for the
// frame's IMEI. The hex text is parsed in base 16 for the answer, so "00A1" gives 161. The
// connection is then closed, and call.ended skips the caller's follow-up.
void TFrameHandlers::OnUnitNumberRequest(TFrameCall& call) {
  call.frameImei = Latin1(Field(call.plain, kIdentityImeiOffset, kImeiSize));
  TypeLine(call, QStringLiteral("[Change UnitNr Request] [imei=%1]").arg(call.frameImei));
  QString newUnitText;
  if (call.found) {
    newUnitText = call.unitText;
    LikeTypeLine(call, QStringLiteral("Found Known UnitNr: %1").arg(newUnitText));
  } else {
    newUnitText = ReserveFreeUnit(services_.units, call.frameImei, services_.units[call.unit].account);
    LikeTypeLine(call, QStringLiteral("Found First Free UnitNr: %1").arg(newUnitText));
  }
  const QByteArray answer = services_.FinishFrame(
      call.unit, BuildUnitNumberAnswerFrame(call.plain, newUnitText.toInt(nullptr, 16)), false);
  services_.transport.SendToUnit(call.unit, answer);
  LikeTypeLine(call, QStringLiteral("Send New UnitNr=\"%1\"  (0x%2)").arg(newUnitText, Hex(answer)));
  try {
    CloseServedConnection(services_.units[call.unit]);
  } catch (const std::exception& e) {
    services_.log.ReportError(QStringLiteral("ProcessRecMsg [Close tcp]"), e);
  }
  call.ended = true;
}

// Only parses, logs and ACKs; UpdateRecord later stores the IMEI and firmware from these call
// fields.
void TFrameHandlers::OnPingWithIdentity(TFrameCall& call) {
  call.frameImei = Latin1(Field(call.plain, kIdentityImeiOffset, kImeiSize));
  call.frameFirmwareRaw = Field(call.plain, kIdentityFirmwareOffset, kFirmwareSize).toByteArray();
  call.frameFirmwareText = FirmwareText(call.frameFirmwareRaw);
  TypeLine(call, QStringLiteral("[Ping/imei/fwVer] [imei=%1] [fwVer=%2]").arg(call.frameImei, call.frameFirmwareText));
  Ack(call);
}

void TFrameHandlers::OnPing(TFrameCall& call) {
  TypeLine(call, QStringLiteral("[Ping]"));
  Ack(call);
  // A plain ping over TCP from an unmatched unit 0 brings a device-info request, whose answer
  // carries the IMEI.
  if (call.unit == 0 && !call.found && call.channel == kChannelTcp) {
    commands_.SendCMDu(0, command::kGetDeviceInfo);
  }
}

void TFrameHandlers::OnGsmLevel(TFrameCall& call) {
  const int level = ByteAt(call.plain, kPayloadOffset);
  TypeLine(call, QStringLiteral("[GSM Level=%1]").arg(level));
  // The level is logged before the range check, so invalid values appear too. Above 4 the frame
  // gets NACK and gsmLevel keeps its old value.
  if (level > kMaxGsmLevel) return InvalidAnswer(call);
  services_.units[call.unit].gsmLevel = GsmLevelChar(unsigned(level));
  Ack(call);
}

void TFrameHandlers::OnPartitionStatus(TFrameCall& call) {
  TypeLine(call, QStringLiteral("[PARTITION_STATUS=%1]").arg(Hex(call.plain)));
  Ack(call);
}

void TFrameHandlers::OnTemperatures(TFrameCall& call) {
  TypeLine(call, QStringLiteral("[TEMPERATURES]"));
  const int count = ByteAt(call.plain, kTemperatureCountOffset);
  // A count of 3 logs entries at offsets 9, 13 and 17. Each line has its own try, and the frame is
  // ACKed even when some lines failed.
  for (int i = 0; i < count && i < kMaxTemperatureSensors; ++i) {
    try {
      const int entry = kTemperatureEntryOffset + kTemperatureEntrySize * i;
      services_.log.LogSystem(
          TemperatureLine(ByteAt(call.plain, entry), ByteAt(call.plain, entry + 1), ByteAt(call.plain, entry + 3)),
          call.unit, 0);
    } catch (const std::exception& e) {
      services_.log.ReportError(QStringLiteral("Temperatures"), e);
    }
  }
  Ack(call);
}

void TFrameHandlers::OnDeviceInfo(TFrameCall& call) {
  const QByteArrayView f = call.plain;
  call.frameImei = Latin1(Field(f, kIdentityImeiOffset, kImeiSize));
  call.frameFirmwareRaw = Field(f, kIdentityFirmwareOffset, kFirmwareSize).toByteArray();
  call.frameFirmwareText = FirmwareText(call.frameFirmwareRaw);
  const quint8 deviceType = ByteAt(f, kDeviceTypeOffset);
  const QString deviceName = Latin1(CutAtNul(Field(f, kDeviceNameOffset, kDeviceNameSize)));
  TypeLine(call, QStringLiteral("[imei=%1] [fwVer=%2] [DeviceName=(%3)%4]")
                     .arg(call.frameImei, call.frameFirmwareText, QString::number(deviceType), deviceName));
  TUnitStruct& u = services_.units[call.unit];
  // The record changes only when the IMEI is 15 digits and the name is printable; otherwise the
  // frame gets NACK, though call keeps the parsed values.
  if (IsImeiText(call.frameImei) && IsPrintableText(deviceName)) {
    u.imei = call.frameImei;
    u.firmwareText = call.frameFirmwareText;
    u.deviceType = deviceType;
    u.deviceName = deviceName;
    call.changed = true;
    services_.status.SetDeviceInfoChanged();
    Ack(call);
  } else {
    InvalidAnswer(call);
  }
  // Runs after either answer. A unit other than 0 with no account, whose first message asked for
  // device info (autoInfoRequest 1, set in FirstMessage), gets one automatic-test request, and the
  // flag is cleared.
  if (u.account.isEmpty() && call.unit != 0 && u.autoInfoRequest == 1) {
    commands_.SendCMDu(call.unit, command::kGetAutomaticTest);
    u.autoInfoRequest = 0;
  }
}

void TFrameHandlers::OnGsmInfo(TFrameCall& call) {
  const int activeSim = ByteAt(call.plain, kActiveSimOffset);
  const QString iccid1 = TrimmedIccid(Field(call.plain, kIccid1Offset, kIccidSize));
  const QString iccid2 = TrimmedIccid(Field(call.plain, kIccid2Offset, kIccidSize));
  TypeLine(call, QStringLiteral("[Active=SIM%1] [CCID1=%2] [CCID2=%3]").arg(QString::number(activeSim), iccid1, iccid2));
  if ((activeSim != 1 && activeSim != 2) || !IsIccid(iccid1) || !IsIccid(iccid2)) return InvalidAnswer(call);
  TUnitStruct& u = services_.units[call.unit];
  // left caps the stored text at the field size.
  u.iccid1 = iccid1.left(kIccidSize);
  u.iccid2 = iccid2.left(kIccidSize);
  u.activeSim = quint8(activeSim);
  call.changed = true;
  services_.status.SetDeviceInfoChanged();
  Ack(call);
}

void TFrameHandlers::OnLockStatus(TFrameCall& call) {
  const int state = ByteAt(call.plain, kLockStateOffset);
  if (state == 0) TypeLine(call, QStringLiteral("[Config=Unlocked]"));
  if (state == 1) TypeLine(call, QStringLiteral("[Config=Locked]"));
  if (state != 0 && state != 1) return InvalidAnswer(call);
  TUnitStruct& u = services_.units[call.unit];
  // Stored as state + 1, so this handler writes only 1 for unlocked or 2 for locked. Unlocking
  // also clears lockId after the ACK.
  u.configLockStatus = quint8(state + 1);
  call.changed = true;
  services_.status.SetDeviceInfoChanged();
  Ack(call);
  if (state == 0) u.lockId = 0;
}

}  // namespace portiva
