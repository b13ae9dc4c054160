// The SMS whitelist over a real data folder: checks of senders, supervision marks, the operator's
// actions, import of both formats, export with a filter and the file round trip.
#include "receiver/gsm/sms_whitelist.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/file_utils.h"
#include "receiver/config/settings.h"
#include "tests/receiver/gsm/log_capture.h"
#include "tests/support/time_zone.h"

namespace portiva {
namespace {

// A fixed clock start, so entry times and search texts can be compared as literal strings.
const QDateTime kNow(QDate(2024, 5, 6), QTime(7, 8, 9));
// The whitelist file header with CRLF line ends; saves and exports write it, and import recognises
// the whitelist format by it.
const QString kHeader = QStringLiteral("Phone Number,Account,Imei,LastMsgTime,Status\r\n");

class SmsWhitelistTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: dataDir_ needs dir_, logs_ needs dataDir_ and clock_,
  // and list_ needs all of them. The body runs after list_ exists, and the first test turns the
  // option off later still, so the whitelist reads settings_ when it is called.
  SmsWhitelistTest() : dataDir_(dir_.path() + QStringLiteral("/")), logs_(dataDir_, clock_) {
    settings_.UsePhoneWhitelist = true;
  }

  // Every instance made here shares the folder, log capture, clock and settings, so a second
  // instance loads what the first one saved.
  std::unique_ptr<TSmsWhitelist> NewWhitelist() {
    return std::make_unique<TSmsWhitelist>(dataDir_, logs_.log, logs_.sounds, clock_, settings_);
  }

  // Writes the text as UTF-8 under the data folder and returns the full path. A failed write fails
  // the test without stopping it.
  QString WriteCsv(const QString& name, const QString& text) {
    const QString path = dataDir_ + name;
    EXPECT_TRUE(WriteStringToFile(path, text.toUtf8()));
    return path;
  }

  QString Read(const QString& path) { return QString::fromUtf8(ReadFileToString(path)); }

  QTemporaryDir dir_;
  const QString dataDir_;
  TManualClock clock_{kNow};
  TSettings settings_;
  test::LogCapture logs_;
  // Built by NewWhitelist from members declared above it, so all of them exist by then.
  std::unique_ptr<TSmsWhitelist> list_ = NewWhitelist();
};

// With the option off, the check lets the sender through, the supervision mark is ignored, no slot
// is taken, the changed flag stays clear and nothing is logged.
TEST_F(SmsWhitelistTest, WithTheWhitelistOffEverySenderIsAllowedAndNothingIsRecorded) {
  settings_.UsePhoneWhitelist = false;
  EXPECT_TRUE(list_->CheckSmsWhitelist(QStringLiteral("+37060000001"), QStringLiteral("1A2B"), QString()));
  list_->SetWhitelistCommState(QStringLiteral("+37060000001"), true);
  EXPECT_EQ(list_->UsedCount(), 0);
  EXPECT_FALSE(list_->WhitelistChanged());
  EXPECT_TRUE(logs_.all.isEmpty());
}

TEST_F(SmsWhitelistTest, AnUnknownSenderIsRefusedUntilValidatedThenAcceptedAndActive) {
  QSignalSpy added(list_.get(), &TSmsWhitelist::entryAdded);
  const QString phone = QStringLiteral("+37060000001");
  // A first message from an unknown phone is refused and logged, and the phone is stored in slot 1
  // as not authorized. Slots count from 1, and entryAdded carries the slot number.
  EXPECT_FALSE(list_->CheckSmsWhitelist(phone, QStringLiteral("1A2B"), QStringLiteral("356000000000001")));
  EXPECT_EQ(logs_.display, QStringList{"Phone number [+37060000001] requires validation for SMS Whitelist."});
  const int slot = list_->FindWhitelistPhone(phone);
  ASSERT_EQ(slot, 1);
  ASSERT_EQ(added.count(), 1);
  EXPECT_EQ(added[0][0].toInt(), 1);
  const TPhoneInfoStruct& e = list_->Entry(slot);
  EXPECT_EQ(e.status, kPhoneNotAuthorized);
  EXPECT_EQ(e.account, QStringLiteral("1A2B"));
  EXPECT_EQ(e.lastMsgTime, kNow);
  // The search text joins phone, lower-cased account, IMEI, time text and lower-cased status with
  // spaces.
  EXPECT_EQ(e.searchText, QStringLiteral("+37060000001 1a2b 356000000000001 2024-05-06 07:08:09 not authorized"));
  EXPECT_TRUE(list_->IsSmsSenderBlocked(phone));
  EXPECT_TRUE(list_->WhitelistChanged());

  // Still refused, but the entry follows the sender: new time, account and (absent) IMEI.
  clock_.advanceMs(60'000);
  logs_.Clear();
  EXPECT_FALSE(list_->CheckSmsWhitelist(phone, QStringLiteral("00001A2B"), QString()));
  EXPECT_EQ(logs_.display, QStringList{"Phone number [+37060000001] requires validation for SMS Whitelist."});
  // e refers to the stored entry, so it shows the in-place update: the new account, the empty IMEI
  // and the time moved on by 60 s.
  EXPECT_EQ(e.account, QStringLiteral("00001A2B"));
  EXPECT_EQ(e.imei, QString());
  EXPECT_EQ(e.lastMsgTime, kNow.addSecs(60));
  // The known phone reuses its slot, so no second entryAdded is sent.
  EXPECT_EQ(added.count(), 1);

  logs_.Clear();
  ASSERT_TRUE(list_->ValidatePhone(slot));
  EXPECT_EQ(logs_.display, QStringList{"[ADMIN] Phone [+37060000001] has been validated for SMS Whitelist."});
  EXPECT_FALSE(list_->IsSmsSenderBlocked(phone));

  logs_.Clear();
  // Once validated, the sender passes silently and the entry is Active.
  EXPECT_TRUE(list_->CheckSmsWhitelist(phone, QStringLiteral("1A2B"), QString()));
  EXPECT_TRUE(logs_.all.isEmpty());
  EXPECT_EQ(e.status, kPhoneActive);
  EXPECT_TRUE(e.searchText.endsWith(QStringLiteral(" active")));
}

// A second validation and a validation of an empty slot both return false, change nothing and log
// nothing.
TEST_F(SmsWhitelistTest, ValidateActsOnlyOnNotAuthorizedEntries) {
  list_->CheckSmsWhitelist(QStringLiteral("+37060000001"), QStringLiteral("1A2B"), QString());
  ASSERT_TRUE(list_->ValidatePhone(1));
  logs_.Clear();
  EXPECT_FALSE(list_->RequiresValidation(1));
  EXPECT_FALSE(list_->ValidatePhone(1));
  EXPECT_FALSE(list_->ValidatePhone(2));  // a free slot
  EXPECT_EQ(list_->Entry(1).status, kPhoneActive);
  EXPECT_TRUE(logs_.all.isEmpty());
}

// The supervision mark only turns an Active entry into No communication. A not-authorized entry
// keeps its status, and an unknown phone is not added, so two slots stay in use.
TEST_F(SmsWhitelistTest, SupervisionMarksKnownAuthorizedPhonesOnly) {
  list_->CheckSmsWhitelist(QStringLiteral("+37060000001"), QStringLiteral("1A2B"), QString());
  list_->CheckSmsWhitelist(QStringLiteral("+37060000002"), QStringLiteral("1A2C"), QString());
  list_->ValidatePhone(1);

  list_->SetWhitelistCommState(QStringLiteral("+37060000001"), true);
  list_->SetWhitelistCommState(QStringLiteral("+37060000002"), true);
  list_->SetWhitelistCommState(QStringLiteral("+37069999999"), true);
  EXPECT_EQ(list_->Entry(1).status, kPhoneNoCommunication);
  EXPECT_TRUE(list_->Entry(1).searchText.endsWith(QStringLiteral(" no communication")));
  EXPECT_EQ(list_->Entry(2).status, kPhoneNotAuthorized);
  EXPECT_EQ(list_->UsedCount(), 2);

  // Clearing the mark gives the entry back its Active status.
  list_->SetWhitelistCommState(QStringLiteral("+37060000001"), false);
  EXPECT_EQ(list_->Entry(1).status, kPhoneActive);
}

TEST_F(SmsWhitelistTest, RemoveAndClearFreeTheSlotsAndLog) {
  for (const char* phone : {"+37060000001", "+37060000002", "+37060000003"}) {
    list_->CheckSmsWhitelist(QLatin1String(phone), QStringLiteral("1A2B"), QString());
  }
  QSignalSpy removed(list_.get(), &TSmsWhitelist::entryRemoved);
  logs_.Clear();
  // Removal logs as an operator action, sends entryRemoved and frees slot 2. FilterSlots with an
  // empty filter lists the used slots in order.
  list_->RemovePhone(2);
  EXPECT_EQ(logs_.display, QStringList{"[ADMIN] Phone [+37060000002] has been removed from SMS Whitelist."});
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(list_->FindWhitelistPhone(QStringLiteral("+37060000002")), -1);
  EXPECT_EQ(list_->FilterSlots(QString()), QVector<int>({1, 3}));

  // The freed slot is the next one taken.
  list_->CheckSmsWhitelist(QStringLiteral("+37060000004"), QStringLiteral("1A2B"), QString());
  EXPECT_EQ(list_->FindWhitelistPhone(QStringLiteral("+37060000004")), 2);

  logs_.Clear();
  // Clearing logs a start line and an end line and frees every slot.
  list_->ClearWhitelist();
  EXPECT_EQ(logs_.display,
            QStringList({"[ADMIN] Clearing SMS Whitelist...", "[ADMIN] SMS Whitelist cleared successfully."}));
  EXPECT_EQ(list_->UsedCount(), 0);
}

TEST_F(SmsWhitelistTest, SavedFileReloadsAtStartUpIntoTheSameSlotsWithTimesAndStatuses) {
  list_->CheckSmsWhitelist(QStringLiteral("+37060000001"), QStringLiteral("1A2B"), QStringLiteral("356000000000001"));
  list_->CheckSmsWhitelist(QStringLiteral("+37060000002"), QStringLiteral("12345678"), QString());
  list_->CheckSmsWhitelist(QStringLiteral("+37060000003"), QStringLiteral("ABCD"), QString());
  list_->ValidatePhone(2);
  list_->SetWhitelistCommState(QStringLiteral("+37060000002"), true);
  list_->RemovePhone(1);  // slot 1 stays free

  // The save writes the header and then the used slots in order, each field quoted, the time as
  // yyyy-MM-dd hh:mm:ss and the status as title text. It also clears the changed flag.
  ASSERT_TRUE(list_->SaveWhitelist());
  EXPECT_FALSE(list_->WhitelistChanged());
  EXPECT_EQ(Read(list_->FileName()),
            kHeader +
                QStringLiteral("\"+37060000002\",\"12345678\",\"\",\"2024-05-06 07:08:09\",\"No communication\"\r\n"
                               "\"+37060000003\",\"ABCD\",\"\",\"2024-05-06 07:08:09\",\"Not authorized\"\r\n"));

  auto reloaded = NewWhitelist();
  logs_.Clear();
  reloaded->LoadOnStartUp();
  EXPECT_TRUE(logs_.all.isEmpty());  // a start-up load is silent
  EXPECT_FALSE(reloaded->WhitelistChanged());
  // The file's order gives the slots: the saved slots 2 and 3 come back as 1 and 2.
  EXPECT_EQ(reloaded->FilterSlots(QString()), QVector<int>({1, 2}));
  // Entry s of the reloaded list is compared with saved slot s + 1, because freed slot 1 was not
  // written.
  for (int slot : {1, 2}) {
    const TPhoneInfoStruct& was = list_->Entry(slot + 1);
    const TPhoneInfoStruct& is = reloaded->Entry(slot);
    EXPECT_EQ(is.phone, was.phone);
    EXPECT_EQ(is.account, was.account);
    EXPECT_EQ(is.lastMsgTime, was.lastMsgTime);
    EXPECT_EQ(is.status, was.status);
    EXPECT_EQ(is.searchText, was.searchText);
  }
}

// A last message time the clock showed in the spring gap is a real time: the entry keeps its status,
// so a phone refused by the operator stays refused.
TEST_F(SmsWhitelistTest, ALastMessageTimeInTheSpringGapKeepsTheEntrysStatus) {
  // Repeated for each listed zone. Each pass writes the file anew and loads it into a fresh
  // instance.
  for (const test::ZoneChanges& z : test::kZoneChanges) {
    const test::ScopedTimeZone zone(z.zone);
    const QString day = z.springDay.toString("yyyy-MM-dd ");
    // Thirty minutes after the gap start is a wall time the clock skips on that day.
    const QString gapTime = day + z.gapStart.addSecs(30 * 60).toString("hh:mm:ss");
    // Nothing has been saved yet, so the file's folder may not exist.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(list_->FileName()).path()));
    ASSERT_TRUE(WriteStringToFile(
        list_->FileName(),
        (kHeader + "\"+37060000003\",\"ABCD\",\"\",\"" + gapTime + "\",\"Not authorized\"\r\n").toUtf8()));
    auto loaded = NewWhitelist();
    logs_.Clear();
    loaded->LoadOnStartUp();
    // The gap time must load without an error line.
    EXPECT_TRUE(logs_.errors.isEmpty()) << z.zone;
    ASSERT_EQ(loaded->FilterSlots(QString()), QVector<int>({1})) << z.zone;
    EXPECT_EQ(loaded->Entry(1).status, kPhoneNotAuthorized) << z.zone;
    // Read in the offset before the change: half an hour into the gap is half an hour after it.
    EXPECT_EQ(WhitelistTimeText(loaded->Entry(1).lastMsgTime), day + z.gapStart.addSecs(90 * 60).toString("hh:mm:ss"))
        << z.zone;
    // The kept not-authorized status still refuses the sender.
    EXPECT_FALSE(loaded->CheckSmsWhitelist(QStringLiteral("+37060000003"), QStringLiteral("ABCD"), QString())) << z.zone;
  }
}

TEST_F(SmsWhitelistTest, ImportingAnExportIntoAnEmptyListReproducesEntriesWithoutTimes) {
  list_->CheckSmsWhitelist(QStringLiteral("+37060000001"), QStringLiteral("1A2B"), QStringLiteral("356000000000001"));
  list_->CheckSmsWhitelist(QStringLiteral("+37060000002"), QStringLiteral("ABCD"), QString());
  list_->ValidatePhone(2);
  const QString file = dataDir_ + TSmsWhitelist::ExportFileName(kNow);
  // The export name is built from the given time as exp_AllPhones_yyyy.MM.dd_hhmmss.csv.
  EXPECT_TRUE(file.endsWith(QStringLiteral("exp_AllPhones_2024.05.06_070809.csv")));
  ASSERT_TRUE(list_->ExportWhitelist(file, QString()));

  auto imported = NewWhitelist();
  logs_.Clear();
  // Statuses come over as exported: not authorized stays so and validated stays Active. The times
  // written by the export are not taken.
  imported->ImportWhitelist(file);
  EXPECT_EQ(logs_.display, QStringList({"Loading SMS Whitelist...", "SMS Whitelist has uploaded 2 new records.",
                                        "Finished loading SMS Whitelist."}));
  EXPECT_TRUE(imported->WhitelistChanged());
  ASSERT_EQ(imported->UsedCount(), 2);
  EXPECT_EQ(imported->Entry(1).phone, QStringLiteral("+37060000001"));
  EXPECT_EQ(imported->Entry(1).imei, QStringLiteral("356000000000001"));
  EXPECT_EQ(imported->Entry(1).status, kPhoneNotAuthorized);
  EXPECT_EQ(imported->Entry(2).status, kPhoneActive);
  EXPECT_TRUE(imported->Entry(1).lastMsgTime.isNull());
  EXPECT_TRUE(imported->Entry(2).lastMsgTime.isNull());

  // The same file again changes nothing but is still taken.
  logs_.Clear();
  imported->ImportWhitelist(file);
  // No new rows are added, so the line counting uploaded records is left out.
  EXPECT_EQ(logs_.display, QStringList({"Loading SMS Whitelist...", "Finished loading SMS Whitelist."}));
}

TEST_F(SmsWhitelistTest, SimCardListMergesByPhoneLogsChangesAndMakesEntriesPending) {
  list_->CheckSmsWhitelist(QStringLiteral("+37060000001"), QStringLiteral("1A2B"), QStringLiteral("356000000000001"));
  list_->ValidatePhone(1);
  const QString file = WriteCsv(QStringLiteral("sims.csv"),
                                QStringLiteral("IMSI,ICCID,MSISDN,account ID,IMEI,FW_version\r\n"
                                               "2460101,89370001,37060000001,00009F9F,356000000000009,1.0\r\n"
                                               "2460102,89370002,37060000002,XYZ1,356000000000002,1.0\r\n"
                                               "2460103,89370003,+37060000003,ABCD\r\n"));
  logs_.Clear();
  list_->ImportWhitelist(file);
  EXPECT_EQ(logs_.display, QStringList({"Loading SMS Whitelist...",
                                        "[SMS Whitelist: +37060000001] Changed Account [1A2B] -> [9F9F].",
                                        "[SMS Whitelist: +37060000001] Changed IMEI [356000000000001] -> [356000000000009].",
                                        "Record corrupted. Line: 3 ", "SMS Whitelist has uploaded 1 new records.",
                                        "Finished loading SMS Whitelist."}));
  // Even the validated phone goes back to Pending, as every SIM-list row is Pending.
  EXPECT_EQ(list_->Entry(1).status, kPhonePending);
  EXPECT_EQ(list_->Entry(1).account, QStringLiteral("9F9F"));
  EXPECT_EQ(list_->Entry(2).phone, QStringLiteral("+37060000003"));
  EXPECT_EQ(list_->Entry(2).status, kPhonePending);
  EXPECT_EQ(list_->UsedCount(), 2);
}

TEST_F(SmsWhitelistTest, UnknownHeaderChangesNothingAndABadDateIsReportedButTaken) {
  // A header matching neither format is refused whole: nothing is added and the flag stays clear.
  list_->ImportWhitelist(WriteCsv(QStringLiteral("x.csv"), QStringLiteral("Phone,Account\r\n\"+1\",\"1A2B\"\r\n")));
  EXPECT_EQ(logs_.display, QStringList{"Can not load SMS Whitelist from file - unknown format!"});
  EXPECT_EQ(list_->UsedCount(), 0);
  EXPECT_FALSE(list_->WhitelistChanged());

  logs_.Clear();
  // The unreadable time is reported to the error log as coming from ParseExpPhonesInfo, yet the
  // row is added with its IMEI and Pending in place of Active.
  list_->ImportWhitelist(WriteCsv(
      QStringLiteral("y.csv"), kHeader + QStringLiteral("\"+37060000001\",\"1A2B\",\"356000000000001\",\"yesterday\",\"Active\"\r\n")));
  EXPECT_EQ(logs_.errors,
            QStringList{"ERR in ParseExpPhonesInfo, Error Msg: 'yesterday' is not a valid date and time"});
  ASSERT_EQ(list_->UsedCount(), 1);
  EXPECT_EQ(list_->Entry(1).imei, QStringLiteral("356000000000001"));
  EXPECT_EQ(list_->Entry(1).status, kPhonePending);
}

TEST_F(SmsWhitelistTest, ExportWithAFilterWritesOnlyMatchingEntriesWhileTheSaveWritesAll) {
  const QString file = WriteCsv(QStringLiteral("in.csv"), kHeader + QStringLiteral(
                                                                        "\"+37060000001\",\"1A2B\",\"\",\"\",\"Pending\"\r\n"
                                                                        "\"+37060000002\",\"1A2C\",\"\",\"\",\"Active\"\r\n"
                                                                        "\"+37060000003\",\"1A2D\",\"\",\"\",\"Pending\"\r\n"));
  list_->ImportWhitelist(file);
  const QString out = dataDir_ + QStringLiteral("out.csv");
  // The padded upper-case filter matches only the Pending rows, so it is trimmed and compared
  // without regard to case.
  ASSERT_TRUE(list_->ExportWhitelist(out, QStringLiteral("  PENDING ")));
  EXPECT_EQ(Read(out), kHeader + QStringLiteral("\"+37060000001\",\"1A2B\",\"\",\"\",\"Pending\"\r\n"
                                                "\"+37060000003\",\"1A2D\",\"\",\"\",\"Pending\"\r\n"));
  EXPECT_TRUE(list_->WhitelistChanged());  // an export is no save
  list_->SaveIfChanged();
  // Header plus three entries gives four line ends.
  EXPECT_EQ(Read(list_->FileName()).count(QStringLiteral("\r\n")), 4);
  EXPECT_FALSE(list_->WhitelistChanged());
}

TEST_F(SmsWhitelistTest, AFullTableRefusesNewSenders) {
  QString text = kHeader;
  // One row more than the table holds: the file has 65536 rows and only 65535 slots fill.
  for (int i = 1; i <= 65536; ++i) text += QStringLiteral("\"+%1\",\"1A2B\",\"\",\"\",\"Active\"\r\n").arg(i);
  WriteCsv(QStringLiteral("Resources/wdata.csv"), text);
  list_->LoadOnStartUp();
  EXPECT_EQ(list_->UsedCount(), 65535);
  EXPECT_EQ(list_->Entry(65535).phone, QStringLiteral("+65535"));
  // The row past the limit is refused and logged with the max-limit message.
  EXPECT_EQ(logs_.display, QStringList{"Can not add Phone number [+65536] to SMS Whitelist [Max limit]."});

  logs_.Clear();
  EXPECT_FALSE(list_->CheckSmsWhitelist(QStringLiteral("+999999"), QStringLiteral("1A2B"), QString()));
  EXPECT_EQ(logs_.display, QStringList{"Can not add Phone number [+999999] to SMS Whitelist [Max limit]."});
  // "+7" came in from row 7 as Active, so it passes even with the table full.
  EXPECT_TRUE(list_->CheckSmsWhitelist(QStringLiteral("+7"), QStringLiteral("1A2B"), QString()));
}

TEST_F(SmsWhitelistTest, AFailedSaveIsReportedAndKeepsTheChangedFlag) {
  list_->CheckSmsWhitelist(QStringLiteral("+37060000001"), QStringLiteral("1A2B"), QString());
  // A folder where the file should be makes the rename fail.
  ASSERT_TRUE(QDir().mkpath(list_->FileName()));
  // The save fails, logs one error from SaveWhitelist, and keeps the changed flag set, so the
  // change stays marked as unsaved.
  EXPECT_FALSE(list_->SaveWhitelist());
  ASSERT_EQ(logs_.errors.size(), 1);
  EXPECT_TRUE(logs_.errors[0].startsWith(QStringLiteral("ERR in SaveWhitelist, Error Msg: ")));
  EXPECT_TRUE(list_->WhitelistChanged());
}

}  // namespace
}  // namespace portiva
