// DoViewerCommand: parsing, the lock and unlock rules with their log lines, unit-ID and account
// changes, removal, ordinary frames, and the choice between sending and the command buffer.
#include "receiver/viewer_service/viewer_command.h"

#include <QtEndian>

#include "common/byte_text.h"
#include "common/lock_id.h"
#include "common/unit_id_codec.h"
#include "receiver/panel/frame_crc.h"
#include "tests/receiver/viewer_service/viewer_fixture.h"

namespace portiva {
namespace {

using Result = TViewerCommand::Result;
// 0x00AB is 171. Log lines show it as 00AB, while the Change UnitID line shows 171.
constexpr int kUnit = 0x00AB;

// Viewer command layout: the unit ID as four little-endian bytes, the command name, a NUL, then
// the parameter bytes.
QByteArray Cmd(quint32 unit, const QByteArray& name, const QByteArray& parameter) {
  QByteArray data(4, '\0');
  qToLittleEndian(unit, data.data());
  return data + name + QByteArray(1, '\0') + parameter;
}

class ViewerCommandTest : public test::ViewerFixture {
 protected:
  // host_ serves as the sink for frames, removals and unit-ID changes, and each test reads them
  // back from it.
  ViewerCommandTest() : command_(units_, settings_, log_, sounds_, clock_, host_) {}

  // Sets the fields a command checks to those of a valid TCP unit that has just been tested. With
  // frameId 7, the next frame sent carries ID 8. Fields it does not set, such as configLockStatus
  // and lockId, keep their values across calls. The returned reference lets a test change any
  // field afterwards.
  TUnitStruct& Unit(quint8 channel = kChannelTcp) {
    TUnitStruct& u = units_[kUnit];
    u.inUse = 1;
    u.channel = channel;
    u.address = QStringLiteral("10.1.2.3");
    u.port = 5000;
    u.account = QStringLiteral("1234");
    u.imei = QStringLiteral("356938035643809");
    u.lastTestTime = clock_.now();
    u.frameId = 7;
    return u;
  }

  // lines_ is cleared first so each check sees only what this one command logged.
  Result Run(const QByteArray& name, const QByteArray& parameter = {}) {
    lines_.clear();
    return command_.DoViewerCommand(Cmd(kUnit, name, parameter));
  }

  // Returns an empty array when nothing was sent, so a check on it fails instead of reading past
  // the vector.
  QByteArray SentFrame() const { return host_.sent.empty() ? QByteArray() : host_.sent.back().second; }

  TViewerCommand command_;
};

TEST_F(ViewerCommandTest, ShortDataAndUnitsOutsideTheTableAreIgnored) {
  Unit();
  // Six bytes hold only the unit ID, one name character and its NUL, which is too short. The next
  // call names unit 0x10000, outside the table. Neither call sends nor logs anything.
  EXPECT_EQ(command_.DoViewerCommand(QByteArray::fromHex("AB0000004100")), Result::Ignored);  // 6 bytes
  EXPECT_EQ(command_.DoViewerCommand(Cmd(0x10000, "Get Ping", "12345678")), Result::Ignored);
  EXPECT_TRUE(host_.sent.empty());
  EXPECT_TRUE(lines_.isEmpty());
}

TEST_F(ViewerCommandTest, AnOrdinaryCommandSendsTheViewersFrameWithFrameIdAndCheckByte) {
  Unit();
  const QByteArray frame = QByteArray::fromHex("2400000000000B0A");  // type, marker, frame ID, unit digits
  EXPECT_EQ(Run("Get Ping", frame), Result::Sent);
  ASSERT_EQ(host_.sent.size(), 1u);
  EXPECT_EQ(host_.sent[0].first, kUnit);
  // Bytes 2 and 3 of the viewer's frame become 00 08, the unit's frameId 7 plus one, and
  // AddFrameCrc appends the check byte.
  EXPECT_EQ(Hex(SentFrame()), Hex(AddFrameCrc(QByteArray::fromHex("2400000800000B0A"))));
  EXPECT_EQ(lines_, QStringList{"3 [Unit 00AB] VIEWER Send Cmd <Get Ping> (1234 - 10.1.2.3:5000) [Frame ID: 8]"});
  EXPECT_EQ(host_.sentCommands, 1);
  // Sound 0 marks a sent command, while a buffered one plays 4.
  EXPECT_EQ(sounds_.played, QList<int>{0});
  EXPECT_EQ(units_[kUnit].lastCommandTime, clock_.now());
}

TEST_F(ViewerCommandTest, WithoutANulTheNameIsEmptyAndEverythingIsTheFrame) {
  Unit();
  QByteArray data(4, '\0');
  qToLittleEndian<quint32>(kUnit, data.data());
  // With no NUL, every byte after the unit ID is the frame. Its FFFF frame ID is replaced by 0008,
  // and the log shows an empty name.
  EXPECT_EQ(command_.DoViewerCommand(data + QByteArray::fromHex("2401FFFF0B0A0C0D")), Result::Sent);
  EXPECT_EQ(SentFrame().first(8), QByteArray::fromHex("240100080B0A0C0D"));
  EXPECT_EQ(lines_.last(), QStringLiteral("3 [Unit 00AB] VIEWER Send Cmd <> (1234 - 10.1.2.3:5000) [Frame ID: 8]"));
}

TEST_F(ViewerCommandTest, AUdpUnitSilentFor180SecondsGetsTheCommandBuffered) {
  TUnitStruct& u = Unit(kChannelUdp);
  // After 179 s of silence the command is still sent; at 180 s the frame goes to the command
  // buffer instead.
  u.lastTestTime = clock_.now().addSecs(-179);
  EXPECT_EQ(Run("Get Ping", QByteArray::fromHex("2400000000000B0A")), Result::Sent);
  u.lastTestTime = clock_.now().addSecs(-180);
  EXPECT_EQ(Run("Get Ping", QByteArray::fromHex("2400000000000B0A")), Result::Buffered);
  EXPECT_EQ(host_.sent.size(), 1u);
  ASSERT_EQ(u.commandBuffer.size(), 1);
  // The buffer entry is the name, an equals sign, and the frame as Latin-1. Its frame ID is 9
  // because the send above used 8.
  EXPECT_EQ(u.commandBuffer[0], QStringLiteral("Get Ping=") + QString::fromLatin1(AddFrameCrc(QByteArray::fromHex("2400000900000B0A"))));
  EXPECT_EQ(sounds_.played.back(), 4);
  EXPECT_TRUE(lines_.isEmpty());
}

TEST_F(ViewerCommandTest, LockRefusalsAreLoggedAndNothingIsSent) {
  struct Case {
    quint8 status;
    const char* key;
    const char* account;
    const char* imei;
    QStringList lines;
  };
  // The unknown and already-locked refusals follow the Send Cmd line. The refusals for a missing
  // key, account or IMEI log only their Can not proceed line.
  const QString unknown = QStringLiteral("3 [Unit 00AB] is with unknown Config Status. Please run command \"Refresh Lock Status\" before trying to lock/unlock device.");
  const Case cases[] = {
      {kLockUnknown, "key", "1234", "356938035643809", {"3 [Unit 00AB] VIEWER Send Cmd <Lock Config>", unknown}},
      {kLockLocked, "key", "1234", "356938035643809", {"3 [Unit 00AB] VIEWER Send Cmd <Lock Config>", "3 [Unit 00AB] is already locked."}},
      {kLockUnlocked, "", "1234", "356938035643809",
       {"3 [Unit 00AB] Can not proceed Cmd <Lock Config> - \"Lock ID Pass phrase/code\" is required for \"Lock Configuration\" "
        "command. Go to Settings section to set \"Lock ID Pass phrase/code\"."}},
      {kLockUnlocked, "key", "", "356938035643809",
       {"3 [Unit 00AB] Can not proceed Cmd <Lock Config> - missing Account number. Please run command \"Get automatic test\" to get Account ID."}},
      {kLockUnlocked, "key", "1234", "",
       {"3 [Unit 00AB] Can not proceed Cmd <Lock Config> - missing device IMEI. Please run command \"Get Device Information\" to get device IMEI."}},
  };
  // Unit() restores the account and IMEI on each pass, so every case lacks only the one thing it
  // names.
  for (const Case& c : cases) {
    TUnitStruct& u = Unit();
    u.configLockStatus = c.status;
    u.account = QString::fromLatin1(c.account);
    u.imei = QString::fromLatin1(c.imei);
    settings_.ConfigLockKey = QString::fromLatin1(c.key);
    EXPECT_EQ(Run("Lock Config"), Result::Refused);
    EXPECT_EQ(lines_, c.lines) << int(c.status) << c.key << c.account << c.imei;
  }
  EXPECT_TRUE(host_.sent.empty());
}

TEST_F(ViewerCommandTest, LockComputesAndKeepsTheLockId) {
  TUnitStruct& u = Unit();
  u.configLockStatus = kLockUnlocked;
  settings_.ConfigLockKey = QStringLiteral("k");
  EXPECT_EQ(Run("Lock Config"), Result::Sent);
  // The Lock ID is built from account, IMEI and pass phrase, and the command keeps it in lockId
  // for a later unlock.
  const quint32 expected = LockId(QStringLiteral("1234"), QStringLiteral("356938035643809"), QStringLiteral("k"));
  EXPECT_EQ(u.lockId, expected);
  const QByteArray f = SentFrame();
  // Type 0x35 with frame ID 8 in bytes 2 and 3; the Lock ID follows little-endian at byte 9, then
  // the check byte.
  EXPECT_EQ(Hex(f.first(9)), QStringLiteral("350000080B0A000001"));
  EXPECT_EQ(qFromLittleEndian<quint32>(f.constData() + 9), expected);
  EXPECT_TRUE(CheckFrameCrc(f));
  // lockCommandFrameId holds the frame ID of the lock frame, 8 here.
  EXPECT_EQ(u.lockCommandFrameId, 8);
}

TEST_F(ViewerCommandTest, UnlockRulesAndTheStoredLockId) {
  TUnitStruct& u = Unit();
  u.configLockStatus = kLockUnlocked;
  EXPECT_EQ(Run("Unlock Config"), Result::Refused);
  // An unlocked unit is refused after the Send Cmd line, whose text for unlocking also names the
  // unit.
  EXPECT_EQ(lines_, QStringList({"3 [Unit 00AB] VIEWER Send Cmd <Unlock Config> to Unit 00AB", "3 [Unit 00AB] is already unlocked."}));

  u.configLockStatus = kLockLocked;
  u.lockId = 0x11223344;
  settings_.ConfigLockKey.clear();  // a stored Lock ID needs no pass phrase
  EXPECT_EQ(Run("Unlock Config"), Result::Sent);
  // Bytes 8 to 12 hold a zero byte, then the stored 0x11223344 little-endian.
  EXPECT_EQ(SentFrame().sliced(8, 5), QByteArray::fromHex("0044332211"));

  // With no stored Lock ID and no pass phrase, there is nothing to unlock with.
  u.lockId = 0;
  EXPECT_EQ(Run("Unlock Config"), Result::Refused);
  EXPECT_EQ(lines_, QStringList{"3 [Unit 00AB] Can not proceed Cmd <Unlock Config> - unknown \"Lock ID\" for this specified Unit. "
                                "Please enter the correct \"Lock ID Pass phrase/code\" in the Settings tab, so Vantor could "
                                "generate \"Lock ID\" and try to unlock device.."});

  settings_.ConfigLockKey = QStringLiteral("k");
  EXPECT_EQ(Run("Unlock Config"), Result::Sent);
  EXPECT_EQ(qFromLittleEndian<quint32>(SentFrame().constData() + 9),
            LockId(QStringLiteral("1234"), QStringLiteral("356938035643809"), QStringLiteral("k")));
  EXPECT_EQ(u.lockId, 0u);  // computed for this command only
}

TEST_F(ViewerCommandTest, ChangeUnitIdSendsTheImeiAndNewIdAndRecordsThePendingChange) {
  Unit();
  EXPECT_EQ(Run("Change UnitID", " 0abc "), Result::Sent);
  // The parameter is read as hex after trimming: 0abc is 2748, replacing 171.
  EXPECT_EQ(lines_.first(), QStringLiteral("3 [Unit 00AB] Got unit id [ 0abc ]; iNewUnitNr [2748] for iUnitNr [171]"));
  const QByteArray f = SentFrame();
  // The frame is 28 bytes: type 0x2B at byte 0, the 15-digit IMEI at 8, the new ID's four bytes at
  // 23, then the check byte.
  ASSERT_EQ(f.size(), 28);
  EXPECT_EQ(quint8(f[0]), 0x2B);
  EXPECT_EQ(f.sliced(8, 15), QByteArray("356938035643809"));
  EXPECT_EQ(UnitIdFromBytes(f.sliced(23, 4)), 0x0ABC);
  ASSERT_EQ(host_.unitIdChanges.size(), 1u);
  EXPECT_EQ(host_.unitIdChanges[0].newUnit, 0x0ABC);
  EXPECT_EQ(host_.unitIdChanges[0].oldUnit, kUnit);
  // The pending change expires 120 s after the command.
  EXPECT_EQ(host_.unitIdChanges[0].deadline, clock_.now().addSecs(120));

  // 0 and 0x10000 fall outside the accepted IDs, zz is not hex, and the empty text has no number.
  // Each is ignored after its Got unit id line.
  for (const char* invalid : {"0", "10000", "zz", ""}) {
    EXPECT_EQ(Run("Change UnitID", invalid), Result::Ignored) << invalid;
    EXPECT_EQ(lines_.size(), 1);  // the "Got unit id" line only
  }
  EXPECT_EQ(host_.sent.size(), 1u);
}

TEST_F(ViewerCommandTest, ChangeAccountSendsFourHexDigitsAndRefusesAnythingElse) {
  Unit();
  // Blanks around the account are dropped, and the four characters go to bytes 23 to 26 of a type
  // 0x34 frame.
  EXPECT_EQ(Run("Change Account", "  5678 "), Result::Sent);
  const QByteArray f = SentFrame();
  EXPECT_EQ(quint8(f[0]), 0x34);
  EXPECT_EQ(f.sliced(23, 4), QByteArray("5678"));

  // The frame holds four characters: a longer account would reach the unit cut short.
  for (const char* invalid : {"5678AB", "5678ABCD", "56G8", "567", ""}) {
    // Each refusal logs the parameter as given, so the line for the empty one ends in [].
    EXPECT_EQ(Run("Change Account", invalid), Result::Refused) << invalid;
    EXPECT_EQ(lines_, QStringList{QStringLiteral("3 [Unit 00AB] VIEWER Cmd <Change Account> - invalid Account [%1]")
                                      .arg(QString::fromLatin1(invalid))});
  }
  EXPECT_EQ(host_.sent.size(), 1u);
}

TEST_F(ViewerCommandTest, RemoveUnitLogsAndRemovesWithoutAFrame) {
  Unit();
  // Removal goes to the host in one call and needs no frame to the unit.
  EXPECT_EQ(Run("Remove Unit"), Result::Removed);
  EXPECT_EQ(lines_, QStringList{"3 [Unit 00AB] VIEWER Cmd <Remove Unit> Account:(1234)"});
  EXPECT_EQ(host_.removed, std::vector<int>{kUnit});
  EXPECT_TRUE(host_.sent.empty());
}

}  // namespace
}  // namespace portiva
