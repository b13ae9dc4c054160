// Commands to units: frames of the command table, send or buffer, the buffer over the watchdog
// cycle, every refusal, the Lock ID, unit-ID and account changes, delete and custom commands.
#include "tests/receiver/panel/interpreter_fixture.h"

#include "common/command_frame_builder.h"
#include "common/command_frames.h"
#include "common/lock_id.h"
#include "receiver/panel/custom_commands.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/unit_commands.h"
#include "receiver/registry/all_devices.h"

namespace portiva::test {
namespace {

constexpr int kUnit = 0x0005;

// A type 0x23 frame from the unit with no payload; the command "Get Ping" sent back is type 0x24.
QByteArray Ping(int unit, quint16 frameId) { return AddFrameCrc(Plain(0x23, unit, {}, frameId)); }

TEST(CommandFrames, EveryNameOfTheTableBuildsItsFrame) {
  // A fixed time, so the Set Time payload kTimeBytes is the same on every run.
  const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
  struct Case {
    const char* name;
    QByteArray payload;  // after the 8-byte header
    quint8 type;
  } cases[] = {
      {"Get Ping", {}, 0x24},          {"Get Automatic Test", {}, 0x2C},   {"Get GSM Level", {}, 0x25},
      {"Get GSM Info", {}, 0x33},      {"Get Device Info", {}, 0x31},      {"Get Security Status", {}, 0x28},
      {"InitRemoteConfig", {}, 0x2F},  {"InitFOTA", {}, 0x30},             {"Clear Storage", {}, 0x26},
      {"Restart Device", {}, 0x29},    {"Get Lock Status", {}, 0x36},      {"Set Time", kTimeBytes, 0x2A},
      {"DoClose2", QByteArray::fromHex("0101"), 0x27},  {"DoCloseAll", QByteArray::fromHex("01FF"), 0x27},
      {"DoOpenAll", QByteArray::fromHex("00FF"), 0x27}, {"DoOpen4", QByteArray::fromHex("0003"), 0x27},
      {"DoBypass1", QByteArray::fromHex("00"), 0x2E},   {"DoBypassAll", QByteArray::fromHex("FF"), 0x2E},
  };
  for (const Case& c : cases) {
    // Every frame is built with frame ID 0, so the expected frame differs from the real one only
    // in type and payload.
    EXPECT_EQ(command::SimpleCommandFrame(QString::fromLatin1(c.name), 0x1234, now), Plain(c.type, 0x1234, c.payload, 0))
        << c.name;
  }
  EXPECT_TRUE(command::SimpleCommandFrame(QStringLiteral("Get Pong"), 1, now).isEmpty());
  // Every other name needs the unit's record and the operator: SendCMDu composes those itself.
  const QStringList composedBySendCmdu = {"Change UnitID", "Change Account", "Lock Config", "Unlock Config"};
  // A name outside the four yields a frame, and each of the four yields an empty one, so a new
  // name in the table must be handled on one side or the other.
  for (const QString& name : command::AllNames()) {
    EXPECT_NE(command::SimpleCommandFrame(name, 1, now).isEmpty(), !composedBySendCmdu.contains(name))
        << name.toStdString();
  }
}

class CommandTest : public InterpreterTest {
 protected:
  // Unit 0005 reported over UDP just now: its route leads to the test's socket.
  void KnownUdpUnit() {
    // The frame ID 0x0100 sets where the receiver's own frame IDs go on from: the next command
    // carries 0x0101.
    ExchangeUdp(Ping(kUnit, 0x0100));
    // Clears the sound of the ping so each test sees only the sounds of its commands.
    sounds_.played.clear();
  }
  TUnitCommands& commands() { return core().commands(); }
};

// 179 s after the last frame the command still goes out; at 180 s it waits in the buffer.
TEST_F(CommandTest, UdpUnitSilentForMoreThan179SecondsGetsItsCommandBuffered) {
  Start();
  KnownUdpUnit();
  clock_.advanceMs(179'000);
  commands().SendCMDu(kUnit, QStringLiteral("Get Ping"));
  EXPECT_EQ(UdpAnswer(), AddFrameCrc(Plain(0x24, kUnit, {}, 0x0101)));
  // 0x0101 is 257 in decimal, the frame ID shown in the log.
  EXPECT_TRUE(Logged(QStringLiteral("[Unit 0005] Send Cmd <Get Ping> ( - 127.0.0.1:%1) [Frame ID: 257]")
                         .arg(udp_.localPort())));
  EXPECT_EQ(core().status().SentCommands(), 1);
  EXPECT_EQ(Unit(kUnit).lastCommandTime, clock_.now());
  EXPECT_EQ(sounds_.played, QList<int>{0});

  clock_.advanceMs(1000);  // 180 s
  commands().SendCMDu(kUnit, QStringLiteral("Get GSM Level"));
  EXPECT_TRUE(NoMoreUdp());
  ASSERT_EQ(Unit(kUnit).commandBuffer.size(), 1);
  EXPECT_TRUE(Unit(kUnit).commandBuffer[0].startsWith(QStringLiteral("Get GSM Level=")));
  EXPECT_EQ(core().status().SentCommands(), 1);
  // Sound 0 marks a command sent, sound 4 one buffered.
  EXPECT_EQ(sounds_.played.back(), 4);
}

TEST_F(CommandTest, BufferedCommandGoesOutAfterTheNextFrameAndTheFrameAfterThatConfirmsIt) {
  Start();
  auto unit = ConnectTcp();
  SendTcp(*unit, Ping(kUnit, 0x0100));
  // A Ping with no payload is 9 bytes: the 8-byte header and one check byte, the same as the
  // automatic Get Device Info.
  unit->Take(15 + 9);  // ACK and the automatic "Get Device Info"
  // With Ctrl down the command is buffered even though the unit is connected, so the watchdog path
  // can be tested over TCP.
  operator_.ctrl = true;
  commands().SendCMDu(kUnit, QStringLiteral("Get Ping"));
  operator_.ctrl = false;
  EXPECT_TRUE(unit->Take(1, 100).isEmpty()) << "held while Ctrl is down";
  EXPECT_EQ(Unit(kUnit).commandBuffer.size(), 1);

  clock_.advanceMs(5000);
  SendTcp(*unit, Ping(kUnit, 0x0110));
  EXPECT_EQ(quint8(unit->Take(15)[0]), 0x01);
  const QByteArray buffered = unit->Take(9);  // the watchdog ran out after the frame
  // 0x0102 is 258, the ID in the log line below.
  EXPECT_EQ(buffered, AddFrameCrc(Plain(0x24, kUnit, {}, 0x0102)));
  EXPECT_TRUE(Logged(QStringLiteral("Send Buf-Cmd <Get Ping> to Unit 0005 [Frame ID: 258]")));
  EXPECT_EQ(Unit(kUnit).lastBufferedSendTime, clock_.now());
  EXPECT_TRUE(commands().InCommandWindow(kUnit));

  // A frame more than 30 s later does not confirm it: the same entry goes out again.
  clock_.advanceMs(31'000);
  // 31 s is past the 30 s window, so this frame does not confirm the buffered command and the same
  // bytes go out again.
  SendTcp(*unit, Ping(kUnit, 0x0111));
  unit->Take(15);
  EXPECT_EQ(unit->Take(9), buffered);

  // 10 s after the resend is inside the window, so this frame confirms and deletes the entry and
  // nothing more is sent.
  clock_.advanceMs(10'000);
  const int before = int(lines_.size());
  SendTcp(*unit, Ping(kUnit, 0x0112));
  unit->Take(15);
  EXPECT_TRUE(Logged(QStringLiteral("Delete Buf-Cmd: <Get Ping>")));
  EXPECT_TRUE(Unit(kUnit).commandBuffer.isEmpty());
  EXPECT_TRUE(unit->Take(1, 100).isEmpty());
  // Frames of the command window are logged as commands.
  const qsizetype typeLine = lines_.indexOf(
      QStringLiteral("Receive from TCP 127.0.0.1:%1 (9 b.): [Unit 0005] [Account ] [FrameID=274] [Ping]")
          .arg(unit->socket.localPort()),
      before);
  ASSERT_GE(typeLine, 0);
  EXPECT_EQ(kinds_[typeLine], kLogKindCommand);
}

// The command is buffered at 180 s and only goes out 100 s later, when the next frame arrives.
TEST_F(CommandTest, BufferedSetTimeCarriesTheTimeOfSending) {
  Start();
  KnownUdpUnit();
  clock_.advanceMs(180'000);
  commands().SendCMDu(kUnit, QStringLiteral("Set Time"));
  EXPECT_TRUE(NoMoreUdp());
  clock_.advanceMs(100'000);
  EXPECT_EQ(quint8(ExchangeUdp(Ping(kUnit, 0x0200))[0]), 0x01);
  const QByteArray setTime = UdpAnswer();
  // 15 bytes: the 8-byte header, six time bytes and one check byte.
  ASSERT_EQ(setTime.size(), 15);
  EXPECT_EQ(quint8(setTime[0]), 0x2A);
  EXPECT_EQ(setTime.mid(8, 6), QByteArray::fromHex("1803050E0B31"));  // 14:11:49, not 14:10:09
}

// One refusal: the command name, a change to the unit or settings before sending (nullptr for
// none), the operator's answer to a question (empty means Cancel), and the warning expected.
struct RefusalCase {
  const char* name;
  std::function<void(TUnitStruct&, TSettings&)> setup;
  std::optional<QString> answer;
  QString text;
};

TEST_F(CommandTest, RefusalsShowTheirTextSoundAndSendNothing) {
  Start();
  KnownUdpUnit();
  // Unit 0009 with account 4321 gives the unit-ID and account duplicate checks something to
  // collide with.
  Unit(0x0009).inUse = 1;
  Unit(0x0009).account = QStringLiteral("4321");
  // A copy of the reported unit, restored before each case so one case's changes do not reach the
  // next.
  const TUnitStruct known = Unit(kUnit);
  const QString imei = QString::fromLatin1(kImeiBytes);
  const auto locked = [](TUnitStruct& u, TSettings&) { u.configLockStatus = kLockLocked; };
  const auto unlockedWithKey = [imei](TUnitStruct& u, TSettings& s) {
    u.configLockStatus = kLockUnlocked;
    u.account = QStringLiteral("1234");
    u.imei = imei;
    s.ConfigLockKey = QStringLiteral("k");
  };
  const RefusalCase cases[] = {
      {"Get Ping", [](TUnitStruct& u, TSettings&) { u.channel = kChannelUnknown; }, {},
       "Unknown Transport protocol for Unit [0005]\r\nFirst you have to receive new message from this Unit.\r\n"
       "Only then it will be possible to send the command."},
      {"Get Ping", [](TUnitStruct& u, TSettings&) { u.channel = kChannelSms; }, {},
       "Currently all commands for this Unit [0005] are disabled: current transport protocol - SMS messages "
       "(one-side communication)."},
      {"Get Ping", [](TUnitStruct& u, TSettings&) { u.channel = kChannelTcp; u.address.clear(); }, {},
       "No Messages were received from Unit [0005] after StartUp.\r\nFirst you have to receive any message from "
       "this Unit.\r\nOnly then it will be possible to send the command."},
      {"Lock Config", nullptr, {},
       "Unit 0005 is with unknown Config Status.\r\nPlease run command \"Refresh Lock Status\" before trying to "
       "lock/unlock device."},
      {"Lock Config", locked, {}, "Unit 0005 is already locked."},
      {"Lock Config", [](TUnitStruct& u, TSettings&) { u.configLockStatus = kLockUnlocked; }, {},
       "Can not proceed Cmd <Lock Config> to Unit 0005 - \"Lock ID Pass phrase/code\" is required for \"Lock "
       "Configuration\" command.\r\nGo to Settings section to set \"Lock ID Pass phrase/code\"."},
      {"Lock Config", [&](TUnitStruct& u, TSettings& s) { unlockedWithKey(u, s); u.account.clear(); }, {},
       "Can not proceed Cmd <Lock Config> to Unit 0005 - missing Account number\r\nPlease run command \"Get "
       "automatic test\" to get Account ID."},
      {"Lock Config", [&](TUnitStruct& u, TSettings& s) { unlockedWithKey(u, s); u.imei.clear(); }, {},
       "Can not proceed Cmd <Lock Config> to Unit 0005 - missing device IMEI\r\nPlease run command \"Get Device "
       "Information\" to get device IMEI."},
      {"Unlock Config", [](TUnitStruct& u, TSettings&) { u.configLockStatus = kLockUnlocked; }, {},
       "Unit 0005 is already unlocked."},
      {"Unlock Config", locked, {},
       "Can not proceed Cmd <Unlock Config> to Unit 0005 - unknown \"Lock ID\" for this specified Unit.\r\nPlease "
       "enter the correct \"Lock ID Pass phrase/code\" in the Settings tab, so Vantor could generate \"Lock ID\" "
       "and try to unlock device."},
      {"Change UnitID", nullptr, {}, "Unknown Imei of Unit 0005\r\nCommand can not be executed"},
      {"Change UnitID", [imei](TUnitStruct& u, TSettings&) { u.imei = imei; }, QStringLiteral(" 0 "),
       "\"0\" - invalid UnitID\r\nValid UnitID is in range [0001..FFFF]"},
      {"Change UnitID", [imei](TUnitStruct& u, TSettings&) { u.imei = imei; }, QStringLiteral("10000"),
       "\"10000\" - invalid UnitID\r\nValid UnitID is in range [0001..FFFF]"},
      {"Change UnitID", [imei](TUnitStruct& u, TSettings&) { u.imei = imei; }, QStringLiteral("9"),
       "Such UnitID 0009 already exists\r\nCommand can not be proceed"},
      {"Change Account", [imei](TUnitStruct& u, TSettings&) { u.imei = imei; u.account = QStringLiteral("0000ABCD"); },
       {}, "Unit 0005 is with locked Account ID [0000ABCD]\r\nSpecified Command is restricted and can not be executed"},
      {"Change Account", [imei](TUnitStruct& u, TSettings&) { u.imei = imei; }, QStringLiteral("12G4"),
       "\"12G4\" - invalid Account\r\nValid Account is in range [0001..FFFF]"},
      // Eight characters would go out as the first four, an account the duplicate check never saw.
      {"Change Account", [imei](TUnitStruct& u, TSettings&) { u.imei = imei; }, QStringLiteral("4321ABCD"),
       "\"4321ABCD\" - invalid Account\r\nValid Account is in range [0001..FFFF]"},
      {"Change Account", [imei](TUnitStruct& u, TSettings&) { u.imei = imei; }, QStringLiteral("4321"),
       "Such Account 4321 already exists\r\nCommand can not be executed"},
  };
  for (const RefusalCase& c : cases) {
    Unit(kUnit) = known;
    // Cleared each time, since only the cases that call unlockedWithKey set a key.
    core().settings().ConfigLockKey.clear();
    if (c.setup) c.setup(Unit(kUnit), core().settings());
    operator_.answer = c.answer;
    operator_.warnings.clear();
    sounds_.played.clear();
    const int lineCount = int(lines_.size());
    commands().SendCMDu(kUnit, QString::fromLatin1(c.name));
    EXPECT_EQ(operator_.warnings, QStringList{c.text}) << c.name;
    EXPECT_EQ(sounds_.played, QList<int>{1}) << c.name;
    EXPECT_EQ(lines_.size(), lineCount) << c.name << ": refusals are not logged";
    EXPECT_TRUE(Unit(kUnit).commandBuffer.isEmpty()) << c.name;
  }
  EXPECT_TRUE(NoMoreUdp());
  EXPECT_EQ(core().status().SentCommands(), 0);

  // Ctrl held skips the route checks: the command waits in the buffer instead.
  Unit(kUnit).channel = kChannelUnknown;
  // Unknown route would be refused without Ctrl, as in the first case above.
  operator_.ctrl = true;
  commands().SendCMDu(kUnit, QStringLiteral("Get Ping"));
  EXPECT_EQ(Unit(kUnit).commandBuffer.size(), 1);
}

TEST_F(CommandTest, LockConfigStoresTheLockIdThatUnlockSendsLater) {
  Start();
  KnownUdpUnit();
  TUnitStruct& u = Unit(kUnit);
  u.account = QStringLiteral("1A2B");
  u.imei = QString::fromLatin1(kImeiBytes);
  u.configLockStatus = kLockUnlocked;
  core().settings().ConfigLockKey = QStringLiteral("k");
  commands().SendCMDu(kUnit, QStringLiteral("Lock Config"));
  // The Lock ID is the hash of account, IMEI and key in that order, stored on the unit for Unlock
  // to send later.
  const quint32 lockId = OneAtATimeHash("1A2B" + kImeiBytes + "k");
  EXPECT_EQ(u.lockId, lockId);
  // The expected frame differs from the builder's only in bytes 2 and 3, the frame ID 0x0101 that
  // lockCommandFrameId records.
  EXPECT_EQ(UdpAnswer(), AddFrameCrc(BuildConfigLockFrame(kUnit, true, lockId).replace(2, 2, "\x01\x01")));
  EXPECT_EQ(u.lockCommandFrameId, 0x0101);

  u.configLockStatus = kLockLocked;
  // With the key cleared, Unlock can only send the Lock ID stored at lock time.
  core().settings().ConfigLockKey.clear();
  commands().SendCMDu(kUnit, QStringLiteral("Unlock Config"));
  const QByteArray unlock = UdpAnswer();
  // 14 bytes: the 8-byte header, a zero byte at offset 8, four Lock ID bytes and one check byte.
  ASSERT_EQ(unlock.size(), 14);
  EXPECT_EQ(quint8(unlock[8]), 0);
  EXPECT_EQ(unlock.mid(9, 4), DbU32Bytes(lockId));  // least significant byte first
}

TEST_F(CommandTest, ChangeUnitIdCompletesWhenTheUnitReportsUnderItsNewIdInTime) {
  Start();
  KnownUdpUnit();
  Unit(kUnit).imei = QString::fromLatin1(kImeiBytes);
  // Gives unit 0005 the account 1234 that the new ID should inherit.
  ExchangeUdp(CidEvent(kUnit, "1234"));
  // The answer is read as hexadecimal, so "12" becomes unit 0x0012.
  operator_.answer = QStringLiteral("12");
  commands().SendCMDu(kUnit, QStringLiteral("Change UnitID"));
  EXPECT_EQ(operator_.questions, QStringList{"Change UnitID|Type New UnitID [0001..FFFF]|0005"});
  const QByteArray change = UdpAnswer();
  // The payload is the 15-byte IMEI at offset 8 followed by the 4 bytes of the new ID at offset
  // 23.
  EXPECT_EQ(change.mid(8, 15), kImeiBytes);
  EXPECT_EQ(change.mid(23, 4), UnitIdToBytes(0x0012));

  // 60 s is within the two minutes in which a frame under the new ID completes the change.
  clock_.advanceMs(60'000);
  ExchangeUdp(Ping(0x0012, 0x0300));
  EXPECT_TRUE(important_.contains(QStringLiteral("UnitID changed [0005] -> [0012]")));
  EXPECT_TRUE(important_.contains(QStringLiteral("old Unit [0005] has been deleted")));
  EXPECT_EQ(Unit(0x12).account, QStringLiteral("1234"));
  EXPECT_EQ(Unit(0x12).imei, QString::fromLatin1(kImeiBytes));
  EXPECT_EQ(Unit(0x12).port, udp_.localPort());
  EXPECT_EQ(Unit(kUnit).inUse, 0);
  EXPECT_FALSE(core().allDevices().Contains(kUnit));
  EXPECT_EQ(StoredRecord(0x12).mid(dbfield::kAccount, 4), QByteArray("1234"));
  // The old record is stored as all zeros, the same as a deleted unit.
  EXPECT_EQ(StoredRecord(kUnit), QByteArray(kDbRecordSize, '\0'));
}

TEST_F(CommandTest, ChangeUnitIdAfterTwoMinutesIsAPlainNewUnit) {
  Start();
  KnownUdpUnit();
  Unit(kUnit).imei = QString::fromLatin1(kImeiBytes);
  operator_.answer = QStringLiteral("0012");
  commands().SendCMDu(kUnit, QStringLiteral("Change UnitID"));
  UdpAnswer();
  // 121 s is past two minutes, so 0x0012 is a new unit and 0005 stays in use.
  clock_.advanceMs(121'000);
  ExchangeUdp(Ping(0x0012, 0x0300));
  EXPECT_FALSE(important_.contains(QStringLiteral("UnitID changed [0005] -> [0012]")));
  EXPECT_EQ(Unit(kUnit).inUse, 1);
  EXPECT_EQ(Unit(0x12).inUse, 1);
}

TEST_F(CommandTest, ChangeAccountSendsTheTypedAccountInUpperCase) {
  Start();
  KnownUdpUnit();
  Unit(kUnit).imei = QString::fromLatin1(kImeiBytes);
  // Spaces are trimmed and the letters raised, so the payload ends in BEEF after the 15 IMEI
  // bytes.
  operator_.answer = QStringLiteral(" beef ");
  commands().SendCMDu(kUnit, QStringLiteral("Change Account"));
  EXPECT_EQ(UdpAnswer().mid(8, 19), kImeiBytes + "BEEF");
  EXPECT_TRUE(Unit(kUnit).account.isEmpty()) << "the unit reports its new account itself";

  // An empty answer stands for Cancel: nothing is sent and no warning shown.
  operator_.answer.reset();  // Cancel
  commands().SendCMDu(kUnit, QStringLiteral("Change Account"));
  EXPECT_TRUE(NoMoreUdp());
  EXPECT_TRUE(operator_.warnings.isEmpty());
}

TEST_F(CommandTest, DeleteRemovesTheUnitOnlyOnYes) {
  Start();
  KnownUdpUnit();
  ExchangeUdp(CidEvent(kUnit, "1234"));
  // Clears the flag so the check at the end sees only the delete.
  core().status().TakeDevicesChanged();
  // Confirm is still false, so only the question is asked and the unit stays.
  commands().Delete1Click(kUnit);
  EXPECT_EQ(operator_.questions, QStringList{"Unit [0005] - Really Delete?"});
  EXPECT_EQ(Unit(kUnit).inUse, 1);

  operator_.confirm = true;
  commands().Delete1Click(kUnit);
  EXPECT_TRUE(Logged(QStringLiteral("Cmd <Delete> to Unit 0005 (1234)")));
  EXPECT_EQ(Unit(kUnit).inUse, 0);
  EXPECT_EQ(StoredRecord(kUnit), QByteArray(kDbRecordSize, '\0'));
  EXPECT_TRUE(core().status().TakeDevicesChanged());
  EXPECT_TRUE(NoMoreUdp());
}

TEST_F(CommandTest, CustomCommandSendsItsPayloadOrBuffersItWithCtrl) {
  // The first entry's 0x0A1 goes out as bytes 00 A1; the quoted 'ABC' goes out as its three
  // characters.
  WriteStringToFile(dataDir_ + QStringLiteral("Portiva_cc.ini"), "Siren off=0x0A1\r\nOpen='ABC'\r\n");
  Start();
  KnownUdpUnit();
  ASSERT_EQ(core().customCommands().Items().size(), 2);
  commands().SendCustomCMD(0, kUnit);
  EXPECT_EQ(UdpAnswer(), AddFrameCrc(Plain(0x2D, kUnit, QByteArray::fromHex("00A1"), 0x0101)));
  EXPECT_TRUE(Logged(QStringLiteral("Send Cmd <Siren off> to Unit 0005 (0x 0x127.0.0.1:%1) [Frame ID: 257]")
                         .arg(udp_.localPort())));
  EXPECT_EQ(core().status().SentCommands(), 1);

  operator_.ctrl = true;
  commands().SendCustomCMD(1, kUnit);
  EXPECT_TRUE(NoMoreUdp());
  ASSERT_EQ(Unit(kUnit).commandBuffer.size(), 1);
  // The buffer stores the name, an equals sign and the whole frame with its check byte as Latin-1
  // text; frame ID 0x0102 follows the 0x0101 of the first command.
  EXPECT_EQ(Unit(kUnit).commandBuffer[0],
            QStringLiteral("Open=") + QString::fromLatin1(AddFrameCrc(Plain(0x2D, kUnit, "ABC", 0x0102))));
}

}  // namespace
}  // namespace portiva::test
