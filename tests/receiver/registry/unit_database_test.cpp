/*
 * Tests TUnitDatabase over Portiva.db, a fixed-size file holding one kDbRecordSize record per unit
 * at offset unit × kDbRecordSize. It covers creating the file, converting older files chosen by
 * their size, refusing a wrong size or a held folder lock, and decoding records into units_ and
 * allDevices_ on the start-up load. It also covers single-field writes, clearing, removing and
 * copying units, and the batch of deferred writes. ConnDB must succeed before the load or any
 * write. A second database over the same folder fails while the first is alive.
 */
#include "registry_fixture.h"

#include "common/unit_id_codec.h"
#include "receiver/registry/unit_text.h"

#include <QTcpSocket>

#include <sys/file.h>

namespace portiva::test {
namespace {

// The exact error line logged when the file size matches no known version.
const QString kSizeError = QStringLiteral(
    "ERROR!! Database size is invalid. Please repair or delete database (Portiva.db) and launch the "
    "application again");
// Logged as the last error whenever ConnDB fails.
const QString kConnectError = QStringLiteral("ERROR connecting to DB. Application would not start.");

// The record every conversion test stores; each field has a value that shows a misplaced byte.
RecordFields SampleFields() {
  RecordFields f;
  f.trouble = 0x05;
  f.channel = kChannelUdp;
  f.imei = 356938035643809;
  f.ip = 0x0A010203;  // 10.1.2.3
  f.port = 40001;
  f.firstSeconds = 86400 + 3661;  // 2000-01-02 01:01:01
  f.lastSeconds = 0x2D000000;
  // Firmware bytes 02 0B FE are expected back as the text "2.11.254".
  f.firmware = QByteArray("\x02\x0B\xFE", 3);
  // Lowercase on disk. The load gives it back as "1A2B".
  f.account = "1a2b";
  f.gsm = '3';
  f.lockId = 0xA1B2C3D4;
  f.lockStatus = kLockLocked;
  return f;
}

void ExpectSampleUnit(const TUnitStruct& u) {
  EXPECT_EQ(u.inUse, 1);
  EXPECT_EQ(u.troubleBits, 0x05);
  EXPECT_EQ(u.channel, kChannelUdp);
  EXPECT_EQ(u.imei, QStringLiteral("356938035643809"));
  EXPECT_EQ(u.address, QStringLiteral("10.1.2.3"));
  EXPECT_EQ(u.port, 40001);
  EXPECT_EQ(u.firstMessageTime, QDateTime(QDate(2000, 1, 2), QTime(1, 1, 1)));
  EXPECT_EQ(u.lastTestTime, DbTimeOf(0x2D000000));
  EXPECT_EQ(u.firmwareRaw, QByteArray("\x02\x0B\xFE", 3));
  EXPECT_EQ(u.firmwareText, QStringLiteral("2.11.254"));
  EXPECT_EQ(u.account, QStringLiteral("1A2B"));
  EXPECT_EQ(u.gsmLevel, '3');
  EXPECT_EQ(u.lockId, 0xA1B2C3D4u);
  EXPECT_EQ(u.configLockStatus, kLockLocked);
}

// The old 40-byte form: v4 bytes 0..33, then v4 bytes 38..43.
QByteArray To40(const QByteArray& r48) { return r48.left(34) + r48.mid(38, 6); }

// An empty folder gets a zero-filled file of kDbFileSize. Loading it lists no devices and calls no
// hook.
TEST_F(RegistryTest, FirstStartCreatesZeroFilledFileAndLogsExactLines) {
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  EXPECT_TRUE(db->IsOpen());
  EXPECT_EQ(ReadFile(QStringLiteral("Portiva.db")), QByteArray(kDbFileSize, '\0'));
  EXPECT_EQ(display, (QStringList{"No DB found. Creating new database ..", "New database created",
                                  "Connected to database"}));
  EXPECT_TRUE(errors.isEmpty());
  ASSERT_TRUE(db->ReadDB_and_FillU_onStartUp());
  EXPECT_TRUE(allDevices_.isEmpty());
  EXPECT_TRUE(hooks_.calls.isEmpty());
}

// oldSize alone picks the version being converted from. recordSize is 40 for v1 and v2 and 44 for
// v3.
struct ConversionCase {
  const char* name;
  qint64 oldSize;
  int recordSize;
  QString foundLine;
  // Old record index -> unit ID it must land at.
  std::vector<std::pair<int, int>> placements;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTest : public RegistryTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, EveryFieldSurvivesAtTheRightUnit) {
  const ConversionCase& c = GetParam();
  const QByteArray record = MakeRecord(SampleFields());
  // A v3 record is the first 44 bytes of a current one. A v1 or v2 record is the 40-byte form
  // built by To40.
  const QByteArray oldRecord = c.recordSize == 40 ? To40(record) : record.left(44);
  QByteArray old(c.oldSize, '\0');
  // Each placement puts a copy of the same old record at its index in the old file.
  for (const auto& [index, unit] : c.placements) old.replace(index * c.recordSize, c.recordSize, oldRecord);
  WriteFile(QStringLiteral("Portiva.db"), old);

  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  ASSERT_TRUE(db->ReadDB_and_FillU_onStartUp());

  // Exactly one important line, naming the conversion being made.
  EXPECT_EQ(important, QStringList{c.foundLine});
  EXPECT_EQ(display.last(), QStringLiteral("Connected to database"));
  EXPECT_TRUE(display.contains(QStringLiteral("Database converting successfully Finished")));
  EXPECT_TRUE(errors.isEmpty());
  const QByteArray file = ReadFile(QStringLiteral("Portiva.db"));
  // The converted file has the current size whatever size it came from.
  ASSERT_EQ(file.size(), kDbFileSize);
  std::vector<int> expectedIds;
  // In v1 the decimal index reads as the hex unit ID (9999 lands on 0x9999, 1234 on 0x1234). In v2
  // and v3 the index is kept.
  for (const auto& [index, unit] : c.placements) {
    SCOPED_TRACE(UnitIdText(unit).toStdString());
    // A 4-character account leaves bytes 34..37 zero; bytes 44..47 are always zero.
    EXPECT_EQ(file.mid(qint64(unit) * kDbRecordSize, kDbRecordSize), record);
    ExpectSampleUnit(units_[unit]);
    expectedIds.push_back(unit);
  }
  std::sort(expectedIds.begin(), expectedIds.end());
  // allDevices_ holds the converted units in ascending order.
  EXPECT_EQ(std::vector<int>(allDevices_.begin(), allDevices_.end()), expectedIds);
  // Nothing else is in use.
  int inUse = 0;
  // The in-use byte is the first byte of each record.
  for (int unit = 0; unit < kUnitCount; ++unit) inUse += file[qint64(unit) * kDbRecordSize] == 1;
  EXPECT_EQ(inUse, int(c.placements.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ConversionTest,
    ::testing::Values(
        ConversionCase{"v1", 400'000, 40,
                       "Found Old DB format. Converting Database v1 (max 10000 units) to Database "
                       "v3 (max 65535 units)...",
                       {{9999, 0x9999}, {10, 0x0010}, {7, 0x0007}, {1234, 0x1234}}},
        ConversionCase{"v2", 2'621'440, 40,
                       "Found Old DB format. Converting Database v2 (max 65535 units) to Database "
                       "v3 (max 65535 units)...",
                       {{1, 1}, {0x1234, 0x1234}, {0xFFFF, 0xFFFF}}},
        ConversionCase{"v3", 2'883'584, 44,
                       "Found Old DB format. Converting Database v3 (max 65535 units) to Database "
                       "v4 (max 65535 units)...",
                       {{1, 1}, {0xABCD, 0xABCD}, {0xFFFF, 0xFFFF}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One byte too many matches no version. The first byte is set so that any rewrite or zero fill
// would show in the unchanged-file check.
TEST_F(RegistryTest, WrongSizeIsNeitherConvertedNorOpened) {
  QByteArray bytes(kDbFileSize + 1, '\0');
  bytes[0] = 1;
  WriteFile(QStringLiteral("Portiva.db"), bytes);
  auto db = NewDatabase();
  EXPECT_FALSE(db->ConnDB());
  EXPECT_FALSE(db->IsOpen());
  EXPECT_EQ(errors, (QStringList{kSizeError, kConnectError}));
  EXPECT_TRUE(important.isEmpty());
  EXPECT_EQ(ReadFile(QStringLiteral("Portiva.db")), bytes);
  // A database that failed to open throws on writes, and its load returns false.
  EXPECT_THROW(db->WriteUnitField(1, 0, "\x01"), std::runtime_error);
  EXPECT_FALSE(db->ReadDB_and_FillU_onStartUp());
}

// The first instance holds the folder's lock until it is destroyed.
TEST_F(RegistryTest, SecondOpenOfTheSameFolderFailsWhileTheFirstRuns) {
  auto first = NewDatabase();
  ASSERT_TRUE(first->ConnDB());
  errors.clear();

  auto second = NewDatabase();
  EXPECT_FALSE(second->ConnDB());
  ASSERT_EQ(errors.size(), 2);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("ERR in ReadExistDB, Error Msg: ")));
  EXPECT_EQ(errors[1], kConnectError);
  EXPECT_FALSE(second->IsOpen());

  // Destroying the first database frees the folder for a new one.
  first.reset();  // program end releases the lock
  EXPECT_TRUE(NewDatabase()->ConnDB());
}

// Another program holding the folder's lock: whatever the folder holds, nothing is created,
// converted or opened, and the start fails with the lock's error.
TEST_F(RegistryTest, LockedFolderIsLeftAsItIs) {
  // Taking an exclusive, non-blocking flock on Portiva.lock stands for another program holding the
  // folder.
  QFile lock(dataDir_ + QStringLiteral("Portiva.lock"));
  ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
  ASSERT_EQ(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
  const QByteArray oldV1(400'000, '\x01');  // a version 1 file, which a start would convert
  // Covers both an empty folder and a v1 file: neither is created nor converted while the lock is
  // held.
  for (const QByteArray& content : {QByteArray(), oldV1}) {
    SCOPED_TRACE(content.size());
    QFile::remove(DbPath());
    if (!content.isEmpty()) WriteFile(QStringLiteral("Portiva.db"), content);
    errors.clear();
    auto db = NewDatabase();
    EXPECT_FALSE(db->ConnDB());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], QStringLiteral("ERR in ReadExistDB, Error Msg: Cannot lock %1: it is in use by another "
                                        "program").arg(DbPath()));
    EXPECT_EQ(errors[1], kConnectError);
    // The file exists afterwards only if the test wrote it, and its bytes are unchanged.
    EXPECT_EQ(QFile::exists(DbPath()), !content.isEmpty());
    EXPECT_EQ(ReadFile(QStringLiteral("Portiva.db")), content);
  }
}

TEST_F(RegistryTest, LoadDecodesRecordsAndListsUnitsInOrder) {
  QByteArray image(kDbFileSize, '\0');
  RecordFields small;
  small.imei = 35;
  // A leading space and lowercase: the load gives "00AB".
  small.account = QByteArray(" 00ab\0\0\0", 8);
  image.replace(0x00AB * kDbRecordSize, kDbRecordSize, MakeRecord(small));
  image.replace(0x0002 * kDbRecordSize, kDbRecordSize, MakeRecord(SampleFields()));
  // An in-use record with every other field zero shows each field's empty form.
  image.replace(0x0003 * kDbRecordSize, kDbRecordSize, MakeRecord({}));
  // An in-use byte of 2 counts as free.
  image[0x0004 * kDbRecordSize] = 2;  // not 1: free
  WriteFile(QStringLiteral("Portiva.db"), image);
  // Thresholds set for unit 4 before the load, to show the load puts them back to the defaults.
  settings_.UnitCommTrouble[4] = {1, 2, 3};

  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  ASSERT_TRUE(db->ReadDB_and_FillU_onStartUp());

  ExpectSampleUnit(units_[2]);
  // IMEI 35 reads back zero-padded to 15 digits. An IMEI of 0 reads back empty.
  EXPECT_EQ(units_[0x00AB].imei, QStringLiteral("000000000000035"));
  EXPECT_EQ(units_[0x00AB].account, QStringLiteral("00AB"));
  EXPECT_EQ(units_[3].imei, QString());
  EXPECT_EQ(units_[3].firmwareText, QStringLiteral("0.0.0"));
  EXPECT_EQ(units_[3].address, QStringLiteral("0.0.0.0"));
  // Zero seconds is the start of 2000.
  EXPECT_EQ(units_[3].firstMessageTime, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
  EXPECT_EQ(units_[4].inUse, 0);
  // Texts gives decimal, five-digit unit numbers: 0x00AB is 171, shown as "00171".
  EXPECT_EQ(allDevices_.Texts(), (QStringList{"00002", "00003", "00171"}));
  // Units are visited in ascending order, each getting a search rebuild and then a row.
  EXPECT_EQ(hooks_.calls, (QStringList{"search:2", "row:2", "search:3", "row:3", "search:171",
                                       "row:171"}));
  EXPECT_EQ(Thresholds(4), (std::array<qint32, 3>{15, 60, 240}));
  EXPECT_EQ(Thresholds(2), (std::array<qint32, 3>{15, 60, 240}));
}

TEST_F(RegistryTest, FieldWritesLandAtTheirOffsetsAndSurviveAReopen) {
  const int unit = 0x1234;
  // The 999 ms are dropped on disk, which stores whole seconds.
  const QDateTime first(QDate(2023, 7, 14), QTime(10, 20, 30, 999));
  {
    auto db = NewDatabase();
    ASSERT_TRUE(db->ConnDB());
    ASSERT_TRUE(db->ReadDB_and_FillU_onStartUp());
    // Marks the unit in use. It adds a table row and puts the unit into allDevices_.
    db->FirstMessage(unit);
    db->WriteUnitField(unit, dbfield::kFirstMsgTime, DbTimeBytes(first));
    db->WriteUnitField(unit, dbfield::kImei, DbImeiBytes(QStringLiteral("356938035643809")));
    db->WriteUnitField(unit, dbfield::kAccount, DbAccountBytes(QStringLiteral("00A5")));
    // Address and port sit side by side, so one 6-byte write sets both. 0xC0A80A01 is written as
    // 01 0A A8 C0, and 33665 (0x8381) as 81 83.
    db->WriteUnitField(unit, dbfield::kAddress, DbU32Bytes(0xC0A80A01) + DbU16Bytes(33665));
    // Five bytes: the lock ID in little-endian order followed by the status byte, which lands on
    // kLockStatus.
    db->WriteUnitField(unit, dbfield::kLockId, DbLockBytes(7, kLockUnlocked));
    db->WriteUnitField(unit, dbfield::kGsmLevel, QByteArray(1, GsmLevelChar(4)));

    // The neighbours are untouched and the file keeps its size.
    EXPECT_EQ(StoredRecord(unit - 1), QByteArray(kDbRecordSize, '\0'));
    EXPECT_EQ(StoredRecord(unit + 1), QByteArray(kDbRecordSize, '\0'));
    EXPECT_EQ(ReadFile(QStringLiteral("Portiva.db")).size(), kDbFileSize);
    const QByteArray r = StoredRecord(unit);
    EXPECT_EQ(r.mid(dbfield::kAddress, 6), QByteArray("\x01\x0A\xA8\xC0\x81\x83", 6));
    EXPECT_EQ(r.mid(dbfield::kAccount, 8), QByteArray("00A5\0\0\0\0", 8));
    // Of the hooks, only the row added by FirstMessage is called.
    EXPECT_EQ(hooks_.calls, (QStringList{QStringLiteral("row:%1").arg(unit)}));
    EXPECT_TRUE(allDevices_.Contains(unit));
  }
  // The block above destroyed its database, which released the lock, so this second instance over
  // the same folder can connect.
  TUnitTable reloaded;
  TAllDevices reloadedList;
  TUnitDatabase db(dataDir_, log_, reloaded, reloadedList, settings_);
  ASSERT_TRUE(db.ConnDB());
  ASSERT_TRUE(db.ReadDB_and_FillU_onStartUp());
  const TUnitStruct& u = reloaded[unit];
  EXPECT_EQ(u.inUse, 1);
  EXPECT_EQ(u.firstMessageTime, first.addMSecs(-999));  // whole seconds
  EXPECT_EQ(u.imei, QStringLiteral("356938035643809"));
  EXPECT_EQ(u.account, QStringLiteral("00A5"));
  EXPECT_EQ(u.address, QStringLiteral("192.168.10.1"));
  EXPECT_EQ(u.port, 33665);
  EXPECT_EQ(u.lockId, 7u);
  EXPECT_EQ(u.configLockStatus, kLockUnlocked);
  EXPECT_EQ(u.gsmLevel, '4');
  // 0x1234 is 4660.
  EXPECT_EQ(reloadedList.Texts(), QStringList{QStringLiteral("04660")});
}

TEST_F(RegistryTest, WritesOutsideARecordAreRefusedAndChangeNothing) {
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  // The last unit's last byte is the file's last byte. One byte there is allowed, while two would
  // run past the end.
  db->WriteUnitField(kMaxUnitId, kDbRecordSize - 1, "\x07");  // last byte of the file
  EXPECT_EQ(StoredRecord(kMaxUnitId).back(), '\x07');
  // Each refused write throws before touching the file.
  EXPECT_THROW(db->WriteUnitField(kMaxUnitId, kDbRecordSize - 1, "\x07\x07"), std::runtime_error);
  EXPECT_THROW(db->WriteUnitField(kUnitCount, 0, "\x01"), std::runtime_error);
  EXPECT_THROW(db->WriteUnitField(-1, 0, "\x01"), std::runtime_error);
  EXPECT_THROW(db->WriteUnitField(5, -1, "\x01"), std::runtime_error);
  const QByteArray file = ReadFile(QStringLiteral("Portiva.db"));
  EXPECT_EQ(file.size(), kDbFileSize);
  // Only the single allowed byte is non-zero.
  EXPECT_EQ(file.count('\0'), kDbFileSize - 1);
}

TEST_F(RegistryTest, ClearUnitKeepsConnectionFlagsAndZeroesTheRest) {
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  const int unit = 9;
  // Gives the unit a non-null connection, so the test can show ClearUnit drops it.
  QTcpSocket socket;
  db->FirstMessage(unit);
  db->WriteUnitField(unit, dbfield::kImei, DbImeiBytes(QStringLiteral("356938035643809")));
  TUnitStruct& u = units_[unit];
  u.troubleBits = 7;
  u.floodTrouble = 1;
  u.autoInfoRequest = 1;
  u.encrypted = 1;
  u.cipherMode = 2;
  u.connection = &socket;
  u.imei = QStringLiteral("356938035643809");
  u.account = QStringLiteral("ABCD");
  u.deviceName = QStringLiteral("Home");
  u.frameId = 77;
  u.commandBuffer << QStringLiteral("Ping=0102");
  settings_.UnitCommTrouble[unit] = {1, 2, 3};

  // Zeroes the stored record and the unit's data and puts its thresholds back to the defaults.
  // floodTrouble, autoInfoRequest, encrypted and cipherMode keep their values.
  db->ClearUnit(unit);

  EXPECT_EQ(u.inUse, 0);
  EXPECT_EQ(u.troubleBits, 0);
  EXPECT_TRUE(u.imei.isEmpty());
  EXPECT_TRUE(u.account.isEmpty());
  EXPECT_TRUE(u.deviceName.isEmpty());
  EXPECT_EQ(u.frameId, 0);
  EXPECT_TRUE(u.commandBuffer.isEmpty());
  EXPECT_TRUE(u.connection.isNull());
  EXPECT_EQ(u.floodTrouble, 1);
  EXPECT_EQ(u.autoInfoRequest, 1);
  EXPECT_EQ(u.encrypted, 1);
  EXPECT_EQ(u.cipherMode, 2);
  EXPECT_EQ(Thresholds(unit), (std::array<qint32, 3>{15, 60, 240}));
  EXPECT_EQ(StoredRecord(unit), QByteArray(kDbRecordSize, '\0'));
}

TEST_F(RegistryTest, RemoveUnitFullyTakesTheUnitOutOfEveryList) {
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  db->FirstMessage(3);
  db->FirstMessage(8);
  // Dropping the calls made by FirstMessage leaves only those made by the removal.
  hooks_.calls.clear();

  db->RemoveUnitFully(3);
  // The row is deleted and the count updated. The unit leaves allDevices_ and its record is
  // zeroed.
  EXPECT_EQ(hooks_.calls, (QStringList{"delete:3", "count"}));
  EXPECT_EQ(allDevices_.Texts(), QStringList{QStringLiteral("00008")});
  EXPECT_EQ(units_[3].inUse, 0);
  EXPECT_EQ(StoredRecord(3), QByteArray(kDbRecordSize, '\0'));

  // Out of range: an error line is logged and nothing is thrown.
  db->RemoveUnitFully(kUnitCount);  // reported, not raised
  EXPECT_EQ(errors.last().left(32), QStringLiteral("ERR in RemoveUnitFully, Error Ms"));
}

TEST_F(RegistryTest, CopyUnitCopiesRecordThresholdsAndStoredBytesButNotTheBuffer) {
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());
  const int from = 0x0100, to = 0x0200;
  db->FirstMessage(from);
  // Writes a whole 48-byte record, starting at offset 0.
  db->WriteUnitField(from, 0, MakeRecord(SampleFields()));
  units_[from].account = QStringLiteral("1A2B");
  units_[from].deviceName = QStringLiteral("Shop");
  units_[from].commandBuffer << QStringLiteral("Ping=01");
  units_[to].commandBuffer << QStringLiteral("Restart=02");
  settings_.UnitCommTrouble[from] = {5, 6, 7};

  // Copies the in-memory unit except its command buffer, along with the thresholds and the stored
  // record. The target keeps its own buffer.
  db->CopyUnit(from, to);
  EXPECT_EQ(units_[to].account, QStringLiteral("1A2B"));
  EXPECT_EQ(units_[to].deviceName, QStringLiteral("Shop"));
  EXPECT_EQ(units_[to].commandBuffer, QStringList{QStringLiteral("Restart=02")});
  EXPECT_EQ(units_[from].commandBuffer, QStringList{QStringLiteral("Ping=01")});
  EXPECT_EQ(Thresholds(to), (std::array<qint32, 3>{5, 6, 7}));
  EXPECT_EQ(StoredRecord(to), MakeRecord(SampleFields()));

  // A target out of range is ignored, and the file keeps its size.
  db->CopyUnit(from, kUnitCount);  // out of range: nothing happens
  EXPECT_EQ(ReadFile(QStringLiteral("Portiva.db")).size(), kDbFileSize);
}

// Last test times and the fields frames change are written in batches of runs of records: every
// marked unit's bytes must land, the file must not have them before, and no other byte may change.
TEST_F(RegistryTest, WritesLeftForTheBatchAllLandAndEveryOtherByteStays) {
  // A byte pattern that does not repeat with the record size, so any write landing one byte off
  // changes a compared byte. For example i = 1 gives 7 and i = 251 gives 1758, which is 0xDE.
  QByteArray image(kDbFileSize, Qt::Uninitialized);
  for (qint64 i = 0; i < kDbFileSize; ++i) image[i] = char((i * 7 + i / 251) & 0xFF);
  WriteFile(QStringLiteral("Portiva.db"), image);
  auto db = NewDatabase();
  ASSERT_TRUE(db->ConnDB());

  // Neighbours, a gap wider than a page, a run longer than one piece, both ends of the file, and
  // a unit never heard from (stored as 0). Units take a time, a route, or both in turn.
  std::vector<int> marked{0, 1, 50, 200, kMaxUnitId, 7777};
  // Even units from 1000 to 3498 make a long run of records each separated by one unmarked record.
  for (int unit = 1000; unit < 3500; unit += 2) marked.push_back(unit);
  const QDateTime base(QDate(2024, 5, 6), QTime(7, 8, 9));
  const auto put = [&image](int unit, int offset, const QByteArray& bytes) {
    image.replace(qint64(unit) * kDbRecordSize + offset, bytes.size(), bytes);
  };
  // i % 3 picks the writes: 0 sets a time only, 1 a route only, 2 both.
  for (size_t i = 0; i < marked.size(); ++i) {
    const int unit = marked[i];
    if (i % 3 != 1) {
      // A null time is expected to be stored as 0 seconds.
      units_[unit].lastTestTime = unit == 7777 ? QDateTime() : base.addSecs(qint64(i) * 61);
      db->StoreLastTestTimeLater(unit);
      db->StoreLastTestTimeLater(unit);  // twice: written once, with the time the table holds
      // The expected image is updated alongside each deferred write.
      put(unit, dbfield::kLastTestTime, DbTimeBytes(units_[unit].lastTestTime));
    }
    if (i % 3 != 0) {
      db->WriteUnitFieldLater(unit, dbfield::kAddress, DbU32Bytes(0x0A000000 + quint32(i)));
      db->WriteUnitFieldLater(unit, dbfield::kPort, DbU16Bytes(quint16(i)));  // the last write of a field wins
      db->WriteUnitFieldLater(unit, dbfield::kPort, DbU16Bytes(quint16(i + 1)));
      // The expected port is i + 1, the last of the two deferred port writes.
      put(unit, dbfield::kAddress, DbU32Bytes(0x0A000000 + quint32(i)) + DbU16Bytes(quint16(i + 1)));
    }
  }
  db->StoreLastTestTimeLater(kUnitCount);  // out of range: nothing
  // A deferred write that would cross the end of the file throws at once rather than at the flush.
  EXPECT_THROW(db->WriteUnitFieldLater(kMaxUnitId, kDbRecordSize - 1, "\x07\x07"), std::runtime_error);
  EXPECT_NE(ReadFile(QStringLiteral("Portiva.db")), image) << "written before the batch";
  db->FlushPendingWrites();
  // Compared under EXPECT_TRUE, so a failure prints this message instead of two arrays of
  // kDbFileSize bytes.
  EXPECT_TRUE(ReadFile(QStringLiteral("Portiva.db")) == image) << "a field missing or a byte beside it changed";

  // A copy carries the source's bytes not yet written, and goes to the file at once.
  units_[1].lastTestTime = base.addDays(1);
  db->StoreLastTestTimeLater(1);
  db->WriteUnitFieldLater(1, dbfield::kPort, DbU16Bytes(4242));
  // Unit 1's time and port are still waiting in the batch, yet the copy must carry them to unit 2
  // on disk.
  db->CopyUnit(1, 2);
  EXPECT_EQ(StoredRecord(2).mid(dbfield::kLastTestTime, 4), DbTimeBytes(base.addDays(1)));
  EXPECT_EQ(StoredRecord(2).mid(dbfield::kPort, 2), DbU16Bytes(4242));

  // A write straight to the file is not undone by a batch that waited before it.
  db->WriteUnitFieldLater(3, dbfield::kAccount, DbAccountBytes(QStringLiteral("ABCD")));
  // The clear goes to the file at once. The account write waiting from before it must not come
  // back at the flush.
  db->ClearUnit(3);
  db->FlushPendingWrites();
  EXPECT_EQ(StoredRecord(3), QByteArray(kDbRecordSize, '\0'));

  // A clean close writes what is still waiting.
  units_[kMaxUnitId].lastTestTime = base.addDays(2);
  db->StoreLastTestTimeLater(kMaxUnitId);
  db->FirstMessage(4);
  // Destroying the database must leave both the waiting time and unit 4's in-use byte in the file.
  db.reset();
  EXPECT_EQ(StoredRecord(kMaxUnitId).mid(dbfield::kLastTestTime, 4), DbTimeBytes(base.addDays(2)));
  EXPECT_EQ(StoredRecord(4).at(dbfield::kInUse), '\x01');
  // None of the batch, copy, clear or close steps logged an error.
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
}  // namespace portiva::test
