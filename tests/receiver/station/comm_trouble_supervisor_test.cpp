// Communication-trouble supervision over a real database file with a manual clock: levels and
// thresholds, start-up delay, invalid accounts, flood mode, restore, summer time, the clock changes
// of three time zones, failures.
#include "receiver/station/comm_trouble_supervisor.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/local_time.h"
#include "receiver/app/receiver_comm_trouble_hooks.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "tests/receiver/station/qstring_print.h"
#include "tests/support/time_zone.h"

namespace portiva {
namespace {

const QDateTime kStart(QDate(2026, 3, 5), QTime(12, 0));

class RecordingHooks final : public TCommTroubleHooks {
 public:
  explicit RecordingHooks(TUnitTable& units) : units_(units) {}
  bool IsSummerTimeJump() override { return jump; }
  // Stands in for the device information's shift: every unit in use one hour later.
  void AllUnits_IncLastTestTime1H() override {
    ++shifts;
    for (int u = 0; u < TUnitTable::size(); ++u) {
      if (units_[u].inUse) units_[u].lastTestTime = units_[u].lastTestTime.addSecs(3600);
    }
  }
  void SetWhitelistCommState(const QString& address, bool lost) override {
    whitelist << (address + (lost ? " lost" : " back"));
  }
  void UnitTroubleChanged(int unit) override { changed << unit; }

  bool jump = false;
  int shifts = 0;
  QStringList whitelist;
  QList<int> changed;

 private:
  TUnitTable& units_;
};

// "T 1234 350-00-001" for a trouble, "R ..." for a restore.
QString Describe(const TAbstractMsData& d) {
  const auto& e = dynamic_cast<const TMsComEvent&>(d);
  const char* kind = dynamic_cast<const TMsComTrouble*>(&d) ? "T" : "R";
  return QStringLiteral("%1 %2 %3-%4-%5 r%6 l%7")
      .arg(kind, e.Account, e.EventCode, e.Group, e.Zone)
      .arg(e.ReceiverNumber)
      .arg(e.LineNumber);
}

class CommTroubleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.ReceiverNumber = 7;
    settings_.LineNumber = 3;
    settings_.CommTrEventCode = "350";
    settings_.CTFlood_VantorAccountID = "9999";
    settings_.CTFlood_CIDMsg = "35500123";
    QObject::connect(&log_, &TReceiverLog::importantMemoLine, [this](const QString& l) {
      if (!l.isEmpty()) important_ << l.mid(l.indexOf(" - ") + 3).trimmed();  // without the time stamp
    });
    QObject::connect(&log_, &TReceiverLog::errorMemoLine, [this](const QString& l) { errors_ << l; });
    ASSERT_TRUE(database_.ConnDB());
  }

  // A unit in use, last heard `minutesAgo` before now, with thresholds for levels 1..3.
  void AddUnit(int unit, const QString& account, int minutesAgo, TUnitCommTroubleTable::Levels thresholds = {15, 60, 240}) {
    units_[unit].inUse = 1;
    units_[unit].account = account;
    units_[unit].address = QStringLiteral("10.0.0.%1").arg(unit % 256);
    units_[unit].lastTestTime = clock_.now().addSecs(-60LL * minutesAgo);
    settings_.UnitCommTrouble[quint16(unit)] = thresholds;
  }
  quint8 StoredBits(int unit) {
    QFile f(dataDir_ + "Portiva.db");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    f.seek(qint64(unit) * 48 + 2);
    return quint8(f.read(1).at(0));
  }
  QStringList TakeEvents() {
    QStringList out;
    for (const auto& e : events_) out << Describe(*e);
    events_.clear();
    return out;
  }
  QStringList TakeImportant() {
    log_.WaitUntilWritten();
    QStringList out = important_;
    important_.clear();
    return out;
  }

  QTemporaryDir dir_;
  const QString dataDir_ = dir_.path() + "/";
  TSettings settings_;
  TManualClock clock_{kStart};
  TNoEventSounds sounds_;
  TReceiverLog log_{dataDir_, clock_, sounds_, [](int) { return QString(); }};
  TUnitTable units_;
  TAllDevices allDevices_;
  TUnitDatabase database_{dataDir_, log_, units_, allDevices_, settings_};
  RecordingHooks hooks_{units_};
  std::vector<std::unique_ptr<TAbstractMsData>> events_;
  TCommTroubleSupervisor supervisor_{units_, settings_, database_, log_, clock_, kStart,
                                     [this](std::unique_ptr<TAbstractMsData> e) { events_.push_back(std::move(e)); },
                                     hooks_};
  QStringList important_, errors_;
};

TEST_F(CommTroubleTest, LevelsAreRaisedOnceEachWhenTheSilenceReachesTheirThresholds) {
  const struct {
    int minutesAgo;
    TUnitCommTroubleTable::Levels thresholds;
    QStringList zones;
    quint8 bits;
  } cases[] = {
      {70, {15, 60, 240}, {"001", "002"}, 0x03},
      {-70, {15, 60, 240}, {"001", "002"}, 0x03},  // a last test in the future counts the same
      {14, {15, 60, 240}, {}, 0x00},
      {15, {15, 60, 240}, {"001"}, 0x01},
      {240, {0, 60, 240}, {"002", "003"}, 0x06},   // threshold 0 switches a level off
      {9999, {-1, 0, 0}, {}, 0x00},
  };
  int unit = 0x10;
  for (const auto& c : cases) {
    AddUnit(++unit, "1234", c.minutesAgo, c.thresholds);
    supervisor_.CheckCommSt();
    QStringList expected;
    for (const QString& zone : c.zones) expected << "T 1234 350-00-" + zone + " r7 l3";
    EXPECT_EQ(TakeEvents(), expected) << c.minutesAgo;
    EXPECT_EQ(supervisor_.TroublesThisPass(), c.zones.size());
    EXPECT_EQ(units_[unit].troubleBits, c.bits);
    EXPECT_EQ(StoredBits(unit), c.bits);
    units_[unit].inUse = 0;
  }
  // A raised level stays raised: the next passes raise only what is new.
  AddUnit(0x0ABC, "1234", 70);
  supervisor_.CheckCommSt();
  TakeImportant();
  EXPECT_EQ(TakeEvents().size(), 2);
  supervisor_.CheckCommSt();
  EXPECT_TRUE(TakeEvents().isEmpty());
  clock_.advanceMs(170 * 60'000);
  supervisor_.CheckCommSt();
  EXPECT_EQ(TakeEvents(), QStringList{"T 1234 350-00-003 r7 l3"});
  EXPECT_EQ(TakeImportant(), QStringList{"[Unit 0ABC] [Account 1234] - CommTrouble3 (240 min. No Ping)"});
  // Raising level 1 marks the whitelist (not the unit whose level 1 is off, nor level 3 later).
  EXPECT_EQ(hooks_.whitelist, (QStringList{"10.0.0.17 lost", "10.0.0.18 lost", "10.0.0.20 lost", "10.0.0.188 lost"}));
}

TEST_F(CommTroubleTest, StartUpDelayHoldsThePassesBackUntilTenSecondsBeforeItEnds) {
  settings_.CommTrStartUpDelay = 7;
  AddUnit(1, "1234", 500);
  clock_.set(kStart.addSecs(409));
  supervisor_.CheckCommSt();
  EXPECT_EQ(units_[1].troubleBits, 0);
  clock_.set(kStart.addSecs(410));
  supervisor_.CheckCommSt();
  EXPECT_EQ(units_[1].troubleBits, 0x07);
}

TEST_F(CommTroubleTest, UnitWithAnInvalidAccountIsRaisedAndRestoredWithoutEvents) {
  AddUnit(0x12, "12G4", 20);
  AddUnit(0x13, "FFFF", 20);
  supervisor_.CheckCommSt();
  EXPECT_TRUE(TakeEvents().isEmpty());
  EXPECT_EQ(TakeImportant(),
            (QStringList{"[Unit 0012] - CommTrouble1 (15 min. No Ping) - Cannot send CommTrouble Msg to M.S. due invalid Account",
                         "[Unit 0013] - CommTrouble1 (15 min. No Ping) - Cannot send CommTrouble Msg to M.S. due invalid Account"}));
  EXPECT_EQ(StoredBits(0x12), 0x01);
  supervisor_.Send_CommRestore_ifNeed(0x12);
  EXPECT_TRUE(TakeEvents().isEmpty());
  EXPECT_EQ(TakeImportant(), (QStringList{"[Unit 0012] [Account 12G4] - Cannot send CommRestore Msg to M.S. due invalid Account",
                                          "[Unit 0012] [Account 12G4] - CommRestore"}));
  EXPECT_EQ(StoredBits(0x12), 0x00);
}

TEST_F(CommTroubleTest, RestoreClearsAllLevelsWithOneEventAndOnlyWhenSomethingWasRaised) {
  AddUnit(0x20, "ABCDEF12", 70);
  supervisor_.CheckCommSt();
  TakeEvents();
  TakeImportant();
  hooks_.changed.clear();
  supervisor_.Send_CommRestore_ifNeed(0x20);
  EXPECT_EQ(TakeEvents(), QStringList{"R ABCDEF12 350-00-000 r7 l3"});
  EXPECT_EQ(TakeImportant(), QStringList{"[Unit 0020] [Account ABCDEF12] - CommRestore"});
  EXPECT_EQ(StoredBits(0x20), 0);
  EXPECT_EQ(hooks_.whitelist.last(), "10.0.0.32 back");
  EXPECT_EQ(hooks_.changed, QList<int>{0x20});
  supervisor_.Send_CommRestore_ifNeed(0x20);
  supervisor_.Send_CommRestore_ifNeed(70000);  // no such unit
  EXPECT_TRUE(TakeEvents().isEmpty());
  EXPECT_TRUE(TakeImportant().isEmpty());
}

TEST_F(CommTroubleTest, FloodModeReplacesTroubleEventsByOneMassEventAndEndsWhenFewAreRaised) {
  settings_.CTFlood_AmountOfTroubles = 10;
  settings_.CTFlood_AmountOfRestTroubles = 2;
  for (int unit = 1; unit <= 12; ++unit) AddUnit(unit, QStringLiteral("%1").arg(0x1000 + unit, 4, 16).toUpper(), 20);
  supervisor_.CheckCommSt();
  EXPECT_TRUE(supervisor_.FloodMode());
  EXPECT_EQ(supervisor_.TroublesThisPass(), 12);
  const QStringList events = TakeEvents();
  ASSERT_EQ(events.size(), 11);  // the ten units before flood mode, then the flood event
  EXPECT_EQ(events[9], "T 100A 350-00-001 r7 l3");
  EXPECT_EQ(events[10], "T 9999 355-00-123 r7 l3");
  const QStringList lines = TakeImportant();
  EXPECT_EQ(lines.filter("-= CTFlood Mode ON =-").size(), 1);
  EXPECT_EQ(lines.filter("[CTFlood ON:] [Unit 000B] [Account 100B] - CommTrouble1 (15 min. No Ping)").size(), 1);
  EXPECT_EQ(lines.filter("[CTFlood ON:]").size(), 2);

  // A unit raised in flood mode restores with a line only; its cleared bits are stored.
  supervisor_.Send_CommRestore_ifNeed(12);
  EXPECT_TRUE(TakeEvents().isEmpty());
  EXPECT_EQ(TakeImportant(), QStringList{"[Unit 000C] [Account 100C] - CommRestore on Flood"});
  EXPECT_EQ(StoredBits(12), 0);

  // Three raised (more than 2) keep flood mode on; then a quiet pass ends it.
  for (int unit = 20; unit < 23; ++unit) AddUnit(unit, "2222", 20);
  supervisor_.CheckCommSt();
  EXPECT_TRUE(supervisor_.FloodMode());
  EXPECT_TRUE(TakeEvents().isEmpty());
  supervisor_.CheckCommSt();
  EXPECT_FALSE(supervisor_.FloodMode());
  EXPECT_EQ(TakeEvents(), QStringList{"R 9999 355-00-123 r7 l3"});
  EXPECT_EQ(TakeImportant().filter("-= CTFlood Mode OFF =-").size(), 1);
}

TEST_F(CommTroubleTest, UnitRaisedInFloodModeWhoseLaterLevelWasSentGetsItsRestoreEvent) {
  settings_.CTFlood_AmountOfTroubles = 2;
  AddUnit(1, "1001", 20, {15, 0, 0});
  AddUnit(2, "1002", 20, {15, 0, 0});
  AddUnit(3, "1003", 20, {15, 60, 0});
  supervisor_.CheckCommSt();  // units 1 and 2 are sent, then flood mode holds unit 3's level 1 back
  ASSERT_EQ(TakeEvents().filter("1003").size(), 0);
  supervisor_.CheckCommSt();
  ASSERT_FALSE(supervisor_.FloodMode());
  TakeEvents();
  clock_.advanceMs(60 * 60'000);
  supervisor_.CheckCommSt();
  EXPECT_EQ(TakeEvents(), QStringList{"T 1003 350-00-002 r7 l3"});
  TakeImportant();
  supervisor_.Send_CommRestore_ifNeed(3);
  EXPECT_EQ(TakeEvents(), QStringList{"R 1003 350-00-000 r7 l3"});
  EXPECT_EQ(TakeImportant(), QStringList{"[Unit 0003] [Account 1003] - CommRestore"});
}

TEST_F(CommTroubleTest, FloodModeEndsWhenItsThresholdIsSetToZeroAndABadMessageIsReportedOnUse) {
  settings_.CTFlood_AmountOfTroubles = 2;
  settings_.CTFlood_CIDMsg = "3551";
  AddUnit(1, "1111", 20);
  AddUnit(2, "2222", 20);
  supervisor_.CheckCommSt();
  ASSERT_TRUE(supervisor_.FloodMode());
  EXPECT_EQ(TakeEvents().last(), "T 9999 355-1- r7 l3");
  EXPECT_EQ(TakeImportant().filter("-= Bad CTFlood_CIDMsg  =-").size(), 1);
  settings_.CTFlood_AmountOfTroubles = 0;
  for (int unit = 3; unit < 8; ++unit) AddUnit(unit, "3333", 20);
  supervisor_.CheckCommSt();
  EXPECT_FALSE(supervisor_.FloodMode());
  EXPECT_EQ(TakeEvents().last(), "R 9999 355-1- r7 l3");
}

TEST_F(CommTroubleTest, SummerTimeJumpShiftsLastTestTimesBeforeTheUnitsAreChecked) {
  AddUnit(1, "1234", 61, {60, 0, 0});
  hooks_.jump = true;
  supervisor_.CheckCommSt();
  EXPECT_EQ(hooks_.shifts, 0) << "asked only while DaylightSavingTime is on";
  EXPECT_EQ(units_[1].troubleBits, 0x01);

  AddUnit(2, "1234", 61, {60, 0, 0});
  settings_.DaylightSavingTime = true;
  TakeImportant();
  supervisor_.CheckCommSt();
  EXPECT_EQ(hooks_.shifts, 1);
  EXPECT_EQ(units_[2].troubleBits, 0) << "one minute of silence after the shift";
  EXPECT_EQ(TakeImportant(), QStringList{"Gone to SummerTime!!"});
}

TEST_F(CommTroubleTest, FailureEndsThePassAndIsReportedWithItsPlace) {
  TUnitDatabase closed(dataDir_ + "other/", log_, units_, allDevices_, settings_);
  TCommTroubleSupervisor supervisor(units_, settings_, closed, log_, clock_, kStart,
                                    [this](std::unique_ptr<TAbstractMsData> e) { events_.push_back(std::move(e)); },
                                    hooks_);
  AddUnit(1, "1234", 20);
  AddUnit(2, "1234", 20);
  supervisor.CheckCommSt();
  log_.WaitUntilWritten();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains("ERR in CheckCommSt, Error Msg: ")) << errors_[0].toStdString();
  EXPECT_EQ(units_[2].troubleBits, 0);  // the pass ended at unit 1
  supervisor.Send_CommRestore_ifNeed(1);
  log_.WaitUntilWritten();
  ASSERT_EQ(errors_.size(), 2);
  EXPECT_TRUE(errors_[1].contains("ERR in Send_CommRestore_ifNeed, Error Msg: "));
}

// The supervision with the receiver's own hooks (the summer-time detector and correction, on as
// the receiver's settings have it) in zones that change their clocks, one pass a minute.
class ClockChangeTest : public CommTroubleTest {
 protected:
  void SetUp() override {
    CommTroubleTest::SetUp();
    settings_.DaylightSavingTime = true;
  }
  // A unit in use, last heard at `heard` as the database has it too.
  void AddHeardUnit(int unit, const QString& account, const QDateTime& heard, TUnitCommTroubleTable::Levels thresholds) {
    AddUnit(unit, account, 0, thresholds);
    units_[unit].troubleBits = 0;
    units_[unit].lastTestTime = heard;
    database_.WriteUnitField(unit, dbfield::kLastTestTime, DbTimeBytes(heard));
  }
  QByteArray StoredLastTestTime(int unit) {
    QFile f(dataDir_ + "Portiva.db");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    f.seek(qint64(unit) * kDbRecordSize + dbfield::kLastTestTime);
    return f.read(4);
  }
  // Passes every minute from `from`; answers "<minute> <event>" for every event raised.
  QStringList PassEveryMinute(const QDateTime& from, int passes) {
    QStringList raised;
    clock_.set(from);
    for (int minute = 0; minute < passes; ++minute) {
      withReceiverHooks_.CheckCommSt();
      for (const QString& e : TakeEvents()) raised << QStringLiteral("%1 %2").arg(minute).arg(e);
      clock_.advanceMs(60'000);
    }
    return raised;
  }

  TReceiverStatus status_;
  TReceiverCommTroubleHooks receiverHooks_{units_, database_, log_, clock_, status_, nullptr};
  TCommTroubleSupervisor withReceiverHooks_{units_, settings_, database_, log_, clock_, kStart,
                                            [this](std::unique_ptr<TAbstractMsData> e) { events_.push_back(std::move(e)); },
                                            receiverHooks_};
};

// A silence is measured between instants: the skipped hour adds nothing to it, so a unit heard
// just before the jump raises nothing, and one silent long enough is raised when its time is up.
TEST_F(ClockChangeTest, SpringJumpNeitherRaisesNorHidesATrouble) {
  for (const test::ZoneChanges& z : test::kZoneChanges) {
    const test::ScopedTimeZone zone(z.zone);
    const QDateTime jump = LocalDateTime(z.springDay, z.gapStart);  // the first instant of summer time
    AddHeardUnit(1, "1111", jump.addSecs(-3 * 60), {15, 60, 240});
    AddHeardUnit(2, "2222", jump.addSecs(-10 * 60), {15, 0, 0});
    const QByteArray stored = StoredLastTestTime(1);
    // From 5 minutes before the jump to 10 minutes after it.
    EXPECT_EQ(PassEveryMinute(jump.addSecs(-5 * 60), 16), QStringList{"10 T 2222 350-00-001 r7 l3"}) << z.zone;
    EXPECT_EQ(units_[1].troubleBits, 0) << z.zone;
    EXPECT_EQ(units_[1].lastTestTime, jump.addSecs(-3 * 60)) << z.zone;
    EXPECT_EQ(StoredLastTestTime(1), stored) << z.zone;
    EXPECT_TRUE(TakeImportant().filter("due SummerTime").isEmpty()) << z.zone;
  }
}

// A unit heard in the first pass of the repeated hour: each level is raised once, when the unit
// has been silent for its threshold, whichever pass of the hour the clock shows then.
TEST_F(ClockChangeTest, RepeatedAutumnHourNeitherDoublesNorSkipsATrouble) {
  for (const test::ZoneChanges& z : test::kZoneChanges) {
    const test::ScopedTimeZone zone(z.zone);
    const QDateTime heard = LocalDateTime(z.autumnDay, z.repeatStart).addSecs(40 * 60);
    AddHeardUnit(3, "3333", heard, {15, 60, 0});
    EXPECT_EQ(PassEveryMinute(heard.addSecs(60), 150),
              (QStringList{"14 T 3333 350-00-001 r7 l3", "59 T 3333 350-00-002 r7 l3"}))
        << z.zone;
    EXPECT_EQ(units_[3].lastTestTime, heard) << z.zone;
  }
}

}  // namespace
}  // namespace portiva
