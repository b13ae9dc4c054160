// The event journal on real files: rows survive a reopen in order and whole, groups end with one
// commit before the waiting acknowledgements run, a failed group runs none, history queries
// filter, pruning keeps pending rows, and a damaged or foreign file is kept aside, never deleted.
#include "receiver/station/event_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "common/clock.h"

namespace portiva {
namespace {

// Each test gets its own temporary directory, so no file from one test reaches another. The manual
// clock never moves unless a test calls advanceMs. Journal rows are stamped with this clock, and
// aside-file names are built from it.
class EventJournalTest : public ::testing::Test {
 protected:
  QString Path() const { return dir_.filePath(QStringLiteral("Events.db")); }
  // Open's optional out parameter receives the path of a file that was set aside. A failed open is
  // only an EXPECT, so the journal is still returned and the test goes on, with LastError in the
  // failure message.
  std::unique_ptr<TEventJournal> OpenJournal(QString* aside = nullptr) {
    auto journal = std::make_unique<TEventJournal>(Path(), clock_);
    EXPECT_TRUE(journal->Open(aside)) << journal->LastError().toStdString();
    return journal;
  }
  static std::unique_ptr<TMsCidEvent> Cid(const QString& account, const QString& event, int unit) {
    auto data = std::make_unique<TMsCidEvent>(
        7, account, 3, TCidEventRecord{QDateTime(QDate(2026, 5, 1), QTime(10, 0)), account, event, "01", "003"});
    data->Unit = unit;
    return data;
  }
  // Matches only files named like Open's aside copies, so a count of 1 means exactly one file was
  // kept aside.
  QStringList AsideFiles() const {
    return QDir(dir_.path()).entryList({QStringLiteral("Events.db.damaged-*")}, QDir::Files);
  }

  QTemporaryDir dir_;
  TManualClock clock_{QDateTime(QDate(2026, 5, 1), QTime(12, 0))};
};

// Four rows are appended and the third is answered, so three stay pending. The first Commit makes
// the rows durable and the second makes the answer durable. The count is then checked in memory
// and again after a reopen.
TEST_F(EventJournalTest, PendingRowsComeBackAfterReopenInOrderAndWhole) {
  {
    auto journal = OpenJournal();
    ASSERT_TRUE(journal->Append(*Cid("1234", "E602", 1)));
    ASSERT_TRUE(journal->Append(TMsComTrouble(7, "9998", 3, "350", "00", "042")));
    const auto third = journal->Append(TMsComRestore(7, "9998", 3, "350", "00", "042"));
    ASSERT_TRUE(third);
    ASSERT_TRUE(journal->Append(*Cid("ABCD", "R130", 2)));
    ASSERT_TRUE(journal->Commit());
    journal->MarkAnswered(*third, TJournalState::Delivered, "ACK");
    ASSERT_TRUE(journal->Commit());
    EXPECT_EQ(journal->PendingCount(), 3);
  }
  auto journal = OpenJournal();
  EXPECT_EQ(journal->PendingCount(), 3);
  const auto events = journal->LoadPending(0, 10);
  ASSERT_EQ(events.size(), 3u);
  const auto* first = dynamic_cast<const TMsCidEvent*>(events[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Event.Event, "E602");
  EXPECT_EQ(first->Event.Zone, "003");
  EXPECT_EQ(first->Event.EventTime, QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
  EXPECT_EQ(first->Unit, 1);
  EXPECT_EQ(first->ReceiverNumber, 7);
  EXPECT_EQ(first->LineNumber, 3);
  const auto* trouble = dynamic_cast<const TMsComTrouble*>(events[1].get());
  ASSERT_NE(trouble, nullptr);
  EXPECT_EQ(trouble->EventCode, "350");
  EXPECT_EQ(trouble->Zone, "042");
  // The com trouble was never given a unit and comes back as -1, while the CID rows keep the unit
  // they were given.
  EXPECT_EQ(trouble->Unit, -1);
  EXPECT_EQ(dynamic_cast<const TMsCidEvent*>(events[2].get())->Event.Account, "ABCD");
  // Ids rise in append order, and paging by "after this id" relies on that.
  EXPECT_LT(events[0]->JournalId, events[1]->JournalId);
  EXPECT_LT(events[1]->JournalId, events[2]->JournalId);
  // Paging on: after the second row only the last one is left.
  EXPECT_EQ(journal->LoadPending(events[1]->JournalId, 10).size(), 1u);
  // PendingCountAfter agrees with the page LoadPending returns after the same id.
  EXPECT_EQ(journal->PendingCountAfter(events[1]->JournalId), 1);
}

// No Commit is called here. The rows become durable and the callbacks run through the event loop
// that qWaitFor turns.
TEST_F(EventJournalTest, AcknowledgementsWaitForTheGroupsCommitAndAFailedGroupRunsNone) {
  auto journal = OpenJournal();
  int acks = 0;
  journal->AfterDurable([&] { ++acks; });
  // With no group open, the callback runs inside AfterDurable itself.
  EXPECT_EQ(acks, 1) << "nothing was waiting: at once";

  ASSERT_TRUE(journal->Append(*Cid("1234", "E602", 1)));
  journal->AfterDurable([&] { ++acks; });
  ASSERT_TRUE(journal->Append(*Cid("1234", "E603", 1)));
  journal->AfterDurable([&] { ++acks; });
  // Still 1 right after both registrations, so a waiting callback never runs inside the call that
  // registers it.
  EXPECT_EQ(acks, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return acks == 3; }, 5000));
  {
    // A second reader, opened only for reading, already finds both rows once the acknowledgements
    // have run.
    TEventJournal reader(Path(), clock_);
    ASSERT_TRUE(reader.OpenForReading());
    EXPECT_EQ(reader.Query({}).size(), 2u) << "on disk before the acknowledgements ran";
  }

  ASSERT_TRUE(journal->Append(*Cid("1234", "E604", 1)));
  journal->AfterDurable([&] { ++acks; });
  // FailGroup drops the waiting callback of the open group. The callback registered just after it,
  // in the same turn, is dropped too: acks stays at 3 through 50 ms of event loop.
  journal->FailGroup("full");
  journal->AfterDurable([&] { ++acks; });
  QTest::qWait(50);
  EXPECT_EQ(acks, 3);
  // The next turn starts a new group.
  ASSERT_TRUE(journal->Append(*Cid("1234", "E605", 1)));
  journal->AfterDurable([&] { ++acks; });
  // Reaching 4, one more than before, shows that the group after the failed turn commits normally.
  ASSERT_TRUE(QTest::qWaitFor([&] { return acks == 4; }, 5000));
}

// Size is taken right after Open. The 70,000 rows get four-hex-digit accounts from i mod 65536.
// The database file must then grow by more than 1,048,576 bytes (1 << 20) within 10 s while the
// journal stays open.
TEST_F(EventJournalTest, TheLogIsCheckpointedIntoTheDatabaseFileWhileTheJournalIsOpen) {
  auto journal = OpenJournal();
  const qint64 before = QFileInfo(Path()).size();
  // One group of rows whose pages outgrow the write-ahead log's limit.
  for (int i = 0; i < 70000; ++i) ASSERT_TRUE(journal->Append(*Cid(QString::asprintf("%.4X", i % 65536), "E301", 1)));
  ASSERT_TRUE(journal->Commit());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(Path()).size() > before + (1 << 20); }, 10000))
      << QFileInfo(Path()).size() << " bytes";
}

// Removing the -wal file right after Open makes the sync thread's first sync fail. AfterDurable's
// second callback is the one that runs on that failure.
TEST_F(EventJournalTest, AFailedDiskSyncRunsNoAcknowledgementAndIsReported) {
  auto journal = OpenJournal();
  // The sync thread opens the log at its first sync: without it, that sync fails.
  ASSERT_TRUE(QFile::remove(Path() + QStringLiteral("-wal")));
  QSignalSpy lostGroups(journal.get(), &TEventJournal::groupLost);
  int acks = 0;
  int lost = 0;
  ASSERT_TRUE(journal->Append(*Cid("1234", "E602", 1)));
  journal->AfterDurable([&] { ++acks; }, [&] { ++lost; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return lost == 1; }, 5000));
  EXPECT_EQ(acks, 0);
  ASSERT_EQ(lostGroups.size(), 1);
  // The first signal argument names the log file that could not be synced. The second argument is
  // 0 here, and the row is still counted as pending.
  EXPECT_TRUE(lostGroups[0][0].toString().contains(QStringLiteral("Events.db-wal")));
  EXPECT_EQ(lostGroups[0][1].toLongLong(), 0) << "the row is committed: nothing to take out of the queue";
  EXPECT_EQ(journal->PendingCount(), 1);
}

// What a second reader of the file sees as pending (the receiver's own count is in memory).
int PendingOnDisk(const QString& path, const TClock& clock) {
  // -1 means the file could not be opened, which sets it apart from a real count of 0.
  TEventJournal reader(path, clock);
  if (!reader.OpenForReading()) return -1;
  TJournalFilter pending;
  pending.PendingOnly = true;
  return int(reader.Query(pending).size());
}

// The third constructor argument is one hour (3,600,000 ms). With it, answers given in turns
// without units' rows are still not on disk after three processEvents passes, while PendingCount
// changes at once.
TEST_F(EventJournalTest, StationAnswersAreWrittenInBatchesWhileThePendingCountFollowsAtOnce) {
  constexpr int kHour = 3'600'000;
  auto journal = std::make_unique<TEventJournal>(Path(), clock_, kHour);
  ASSERT_TRUE(journal->Open());
  std::vector<qint64> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(*journal->Append(*Cid("1234", "E602", 1)));
  ASSERT_TRUE(journal->Commit());

  // No units' rows in these turns: the answers wait for their batch, the count does not.
  journal->MarkSent(ids[0]);
  journal->MarkAnswered(ids[0], TJournalState::Delivered, "ACK");
  journal->MarkAnswered(ids[1], TJournalState::Pending, "NAK");  // refused, to be sent again
  // 4 rows minus ids[0] (Delivered) gives 3. ids[1] was answered Pending after a NAK and still
  // counts.
  EXPECT_EQ(journal->PendingCount(), 3);
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(PendingOnDisk(Path(), clock_), 4);

  // A group of units' rows in the same turn takes the answers with its own commit.
  journal->MarkAnswered(ids[2], TJournalState::Refused, "NAK");
  ASSERT_TRUE(journal->Append(*Cid("1234", "E603", 1)));
  bool durable = false;
  journal->AfterDurable([&] {
    durable = true;
    EXPECT_EQ(PendingOnDisk(Path(), clock_), 3);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return durable; }, 5000));

  // Closing writes what is still waiting.
  journal->MarkAnswered(ids[3], TJournalState::Delivered, "ACK");
  // ids[3] delivered leaves ids[1] and the new row, which makes 2. Destroying the journal then
  // writes this waiting answer.
  EXPECT_EQ(journal->PendingCount(), 2);
  journal.reset();
  EXPECT_EQ(PendingOnDisk(Path(), clock_), 2);

  // The batch's own write, when no group comes; a row that was not pending is counted again.
  journal = OpenJournal();
  EXPECT_EQ(journal->PendingCount(), 2);
  journal->MarkAnswered(ids[1], TJournalState::Delivered, "ACK");
  // ids[3] is already Delivered, yet the in-memory count still drops, to 0. After the batch
  // writes, the disk shows 1 pending row (the new one), and PendingCount is back to 1.
  journal->MarkAnswered(ids[3], TJournalState::Delivered, "ACK");  // delivered before the close
  EXPECT_EQ(journal->PendingCount(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PendingOnDisk(Path(), clock_) == 1; }, 5000));
  EXPECT_EQ(journal->PendingCount(), 1);
}

// Rows are stamped with the journal clock, not with the events' own time: 12:00, 12:01 and 12:02.
// So "since start+60 s" includes the 12:01 row, and "until start+60 s" leaves it out. Account
// matching ignores case. Code matching includes the qualifier letter, as "R130" shows. "Limit"
// returns the oldest rows unless newest-first is set. The filter's fields are positional: since,
// until, unit, account, code, pending only, limit, refused only, newest first.
TEST_F(EventJournalTest, HistoryQueryFilters) {
  auto journal = OpenJournal();
  const auto a = journal->Append(*Cid("1234", "E602", 1));
  clock_.advanceMs(60'000);
  const auto b = journal->Append(*Cid("ABCD", "R130", 2));
  clock_.advanceMs(60'000);
  journal->Append(TMsComTrouble(7, "9998", 3, "350", "00", "042"));
  journal->MarkSent(*a);
  journal->MarkAnswered(*a, TJournalState::Delivered, "ACK");
  journal->MarkSent(*b);
  journal->MarkAnswered(*b, TJournalState::Refused, "NAK");
  ASSERT_TRUE(journal->Commit());

  const QDateTime start(QDate(2026, 5, 1), QTime(12, 0));
  struct Case {
    const char* name;
    TJournalFilter filter;
    std::vector<QString> accounts;
  };
  const Case cases[] = {
      {"all", {}, {"1234", "ABCD", "9998"}},
      {"since", {start.addSecs(60), {}, {}, {}, {}, false, 0}, {"ABCD", "9998"}},
      {"until", {{}, start.addSecs(60), {}, {}, {}, false, 0}, {"1234"}},
      {"unit", {{}, {}, 2, {}, {}, false, 0}, {"ABCD"}},
      {"account, any case", {{}, {}, {}, "abcd", {}, false, 0}, {"ABCD"}},
      {"code", {{}, {}, {}, {}, "350", false, 0}, {"9998"}},
      {"code with qualifier", {{}, {}, {}, {}, "R130", false, 0}, {"ABCD"}},
      {"pending only", {{}, {}, {}, {}, {}, true, 0}, {"9998"}},
      {"limit", {{}, {}, {}, {}, {}, false, 1}, {"1234"}},
      {"refused only", {{}, {}, {}, {}, {}, false, 0, true}, {"ABCD"}},
      {"newest first", {{}, {}, {}, {}, {}, false, 2, false, true}, {"9998", "ABCD"}},
  };
  for (const Case& c : cases) {
    std::vector<QString> accounts;
    for (const TJournalRow& row : journal->Query(c.filter)) accounts.push_back(row.Account);
    EXPECT_EQ(accounts, c.accounts) << c.name;
  }
  // Unfiltered results come oldest first. rows[0] shows one send after one MarkSent, with its send
  // time recorded.
  const auto rows = journal->Query({});
  EXPECT_EQ(rows[0].State, TJournalState::Delivered);
  EXPECT_EQ(rows[0].Sends, 1);
  EXPECT_EQ(rows[0].Code, "E602");
  EXPECT_TRUE(rows[0].Sent.isValid());
  // The unit is shown as four digits, "0002". A row without a unit, like the com trouble in
  // rows[2], shows "----".
  const QString line = JournalRowText(rows[1]);
  EXPECT_TRUE(line.contains("[Unit 0002] [Account ABCD] [CID=R130-01-003]")) << line.toStdString();
  EXPECT_TRUE(line.contains("refused by the station (NAK)")) << line.toStdString();
  EXPECT_TRUE(JournalRowText(rows[2]).contains("acknowledged - [Unit ----]"));
}

// "old" (delivered) and "oldPending" are stamped 10 days (864,000,000 ms) before "recent"
// (refused). The cutoff is 5 days back. Only "old" is both answered and older, so Prune returns 1;
// "oldPending" survives because it is pending.
TEST_F(EventJournalTest, PruningDeletesOnlyAnsweredRowsOlderThanTheLimit) {
  auto journal = OpenJournal();
  const auto old = journal->Append(*Cid("1111", "E602", 1));
  const auto oldPending = journal->Append(*Cid("2222", "E602", 1));
  journal->MarkAnswered(*old, TJournalState::Delivered, "ACK");
  ASSERT_TRUE(journal->Commit());
  clock_.advanceMs(10 * 86'400'000LL);
  const auto recent = journal->Append(*Cid("3333", "E602", 1));
  journal->MarkAnswered(*recent, TJournalState::Refused, "NAK");
  ASSERT_TRUE(journal->Commit());
  EXPECT_EQ(journal->Prune(clock_.now().addDays(-5)), 1);
  std::vector<QString> left;
  for (const TJournalRow& row : journal->Query({})) left.push_back(row.Account);
  EXPECT_EQ(left, (std::vector<QString>{"2222", "3333"}));
  EXPECT_EQ(journal->PendingCount(), 1);
  (void)oldPending;
}

// Covers two cases: a file of 8192 'x' bytes, and a real SQLite database holding another table.
// The original bytes are read before Open so the aside copy can be compared byte for byte.
TEST_F(EventJournalTest, DamagedOrForeignFileIsKeptAsideAndANewJournalStarts) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
  };
  const Case cases[] = {
      {"not a database",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray(8192, 'x'));
       }},
      {"someone else's database",
       [](const QString& path) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE orders(id INTEGER); INSERT INTO orders VALUES(1);", nullptr, nullptr,
                                nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    // The clock never moves in this test, so both cases produce the same aside name. The previous
    // case's copy must go first, or the count of 1 would fail.
    for (const QString& name : AsideFiles()) QFile::remove(dir_.filePath(name));
    QFile::remove(Path());
    c.make(Path());
    QFile original(Path());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    QString aside;
    auto journal = OpenJournal(&aside);
    EXPECT_TRUE(aside.contains("Events.db.damaged-20260501-120000")) << c.name << aside.toStdString();
    ASSERT_EQ(AsideFiles().size(), 1u) << c.name;
    QFile kept(dir_.filePath(AsideFiles().front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes) << c.name;
    EXPECT_TRUE(journal->Append(*Cid("1234", "E602", 1))) << c.name;
    EXPECT_TRUE(journal->Commit()) << c.name;
  }
}

// The first journal creates the file and closes at the end of the block. Reopening that file sets
// nothing aside and leaves aside empty.
TEST_F(EventJournalTest, ItsOwnFileIsNotSetAside) {
  { OpenJournal(); }
  QString aside;
  OpenJournal(&aside);
  EXPECT_TRUE(aside.isEmpty());
  EXPECT_TRUE(AsideFiles().isEmpty());
}

}  // namespace
}  // namespace portiva
