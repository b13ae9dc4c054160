// Arbitrary bytes as the contents of viewer-link messages on both sides. Receiver side: the
// header check and field trimming of the link, and a unit command from a viewer (CmdId 31) against
// units of every kind: whatever it holds, it reaches at most the unit it names, once. Viewer side:
// the device list (CmdId 110): a list that is taken must list exactly the units its records name.
#include <QtEndian>

#include <set>
#include <vector>

#include "common/clock.h"
#include "common/device_record_format.h"
#include "common/device_table_copy.h"
#include "common/link_format.h"
#include "common/sock_crc.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/viewer_service/viewer_command.h"
#include "receiver/viewer_service/viewer_host.h"
#include "tests/fuzz/fuzz_support.h"

namespace portiva::fuzz {
namespace {

class RecordingCommands final : public TViewerUnitCommands {
 public:
  void SendToUnit(int unit, const QByteArray&) override { sentTo.push_back(unit); }
  void RemoveUnitFully(int unit) override { removed.push_back(unit); }
  void RecordUnitIdChange(int, int, const QDateTime&) override {}
  void CountSentCommand() override {}
  std::vector<int> sentTo;
  std::vector<int> removed;
};

// Units 0x00AB (TCP), 0x00AC (UDP, heard from lately), 0x00AD (UDP, silent: commands are
// buffered) and 0x00AE (TCP, encrypted); the seeds name them.
constexpr int kFirstUnit = 0x00AB;

struct Receiver {
  Receiver() : command(units, settings, ScratchLog(), sounds, clock, commands) {}

  void ResetUnits() {
    const quint8 channels[] = {kChannelTcp, kChannelUdp, kChannelUdp, kChannelTcp};
    for (int i = 0; i < 4; ++i) {
      TUnitStruct& u = units[kFirstUnit + i];
      u = TUnitStruct();
      u.inUse = 1;
      u.channel = channels[i];
      u.address = QStringLiteral("10.1.2.3");
      u.port = 5000;
      u.account = QStringLiteral("1234");
      u.imei = QStringLiteral("356938035643809");
      u.frameId = 7;
      u.lastTestTime = i == 2 ? clock.now().addSecs(-600) : clock.now();
      u.encrypted = i == 3 ? 1 : 0;
    }
    commands.sentTo.clear();
    commands.removed.clear();
  }

  TManualClock clock{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds;
  TSettings settings;
  TUnitTable units;
  RecordingCommands commands;
  TViewerCommand command;
};

void UnitCommand(Receiver& r, const QByteArray& data) {
  r.ResetUnits();
  const int unit = data.size() >= 4 ? int(qFromLittleEndian<quint32>(data.constData()) & 0xFFFF) : -1;
  const qsizetype buffered = unit >= 0 ? r.units[unit].commandBuffer.size() : 0;
  TViewerCommand::Result result = TViewerCommand::Result::Ignored;
  try {
    result = r.command.DoViewerCommand(data);
  } catch (const std::exception&) {
    // Reported by the service at its boundary; nothing may have gone out.
    Require(r.commands.sentTo.empty(), "a command sent and then failed");
    return;
  }
  using Result = TViewerCommand::Result;
  Require(r.commands.sentTo.size() == (result == Result::Sent ? 1u : 0u), "sends do not match the result");
  if (result == Result::Sent) Require(r.commands.sentTo[0] == unit, "a command sent to another unit");
  if (result == Result::Buffered) Require(r.units[unit].commandBuffer.size() == buffered + 1, "nothing buffered");
  Require(r.commands.removed.size() == (result == Result::Removed ? 1u : 0u), "removals do not match the result");
  if (result == Result::Removed) Require(r.commands.removed[0] == unit, "another unit removed");
}

// The units the records of a list name, those outside 0..65535 left out.
std::set<int> NamedUnits(const QByteArray& data) {
  std::set<int> named;
  for (qsizetype at = kDeviceTableHeaderSize; at + kDeviceRecordSize <= data.size(); at += kDeviceRecordSize) {
    const quint32 unit = qFromLittleEndian<quint32>(data.constData() + at + device_record::kUnitId);
    if (unit < 0x10000) named.insert(int(unit));
  }
  return named;
}

void DeviceList(TDeviceTableCopy& table, const QByteArray& data) {
  using ApplyResult = TDeviceTableCopy::ApplyResult;
  const std::vector<int> before = table.PresentUnits();
  const ApplyResult result = table.ApplyDeviceList(data);
  const std::vector<int> after = table.PresentUnits();
  for (const int unit : after) {
    Require(table.Row(unit).unit == unit, "a listed unit without its row");
    table.SearchText(unit);
  }
  switch (result) {
    case ApplyResult::Ignored:
      Require(after == before, "an ignored list changed the table");
      break;
    case ApplyResult::Emptied:
      Require(after.empty(), "an empty list left units");
      break;
    case ApplyResult::Replaced:
      Require(std::set<int>(after.begin(), after.end()) == NamedUnits(data), "the table lists other units than the list");
      break;
  }
}

}  // namespace
}  // namespace portiva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  using namespace portiva::fuzz;
  EnsureApplication();
  static auto* receiver = new Receiver;  // the unit table is large: made once
  static auto* table = new TDeviceTableCopy;
  const QByteArray bytes = Bytes(data, size);

  static const TSockCRC sockCrc;
  sockCrc.CheckHeader(bytes);
  link::TrimField(bytes);
  UnitCommand(*receiver, bytes);
  DeviceList(*table, bytes);
  return 0;
}
