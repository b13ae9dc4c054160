/*
 * Keeps each event as a row in an SQLite file in WAL mode. Append writes pending rows inside a
 * transaction that Begin opens and EndGroup commits on a zero-delay timer, so all appends of one
 * event-loop turn share a commit. MarkSent and MarkAnswered queue marks in marks_; they are
 * written with the open group or by WriteMarks once markBatchMs has passed. Commits run without
 * disk syncs: a sync thread gives each group that held rows a ticket, and Synced runs or drops the
 * AfterDurable callbacks parked in syncing_. Open checks the file's application id and schema
 * version, and moves a damaged or foreign file aside before starting a fresh one.
 */
#include "receiver/station/event_journal.h"

#include "common/clock.h"
#include "receiver/station/journal_sync_thread.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

#include <sqlite3.h>

namespace portiva {

namespace {

// "PRVJ": marks a file as this program's event journal.
constexpr int kApplicationId = 0x5052564A;
// Stamped as user_version in a new file; a file with tables and a different user_version is taken
// as foreign by Open and moved aside.
constexpr int kSchemaVersion = 1;
// Pages in the write-ahead log from which the sync thread checkpoints it (SQLite's own default).
constexpr int kCheckpointFrames = 1000;

// These numbers are stored in the kind column, so they must not change; EventOfRow reads any value
// other than 2 or 3 as a CID event.
enum class Kind { Cid = 1, Trouble = 2, Restore = 3 };

// IF NOT EXISTS lets Open run this on every open. Both indexes are partial: events_pending holds
// only state 0 rows, for LoadPending and countAfter; events_answered holds only answered rows, for
// prune's answered < ? test.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events("
    " id INTEGER PRIMARY KEY,"
    " kind INTEGER NOT NULL,"
    " unit INTEGER NOT NULL,"
    " receiver INTEGER NOT NULL,"
    " line INTEGER NOT NULL,"
    " account TEXT NOT NULL,"
    " event_account TEXT NOT NULL,"
    " event TEXT NOT NULL,"
    " grp TEXT NOT NULL,"
    " zone TEXT NOT NULL,"
    " event_time INTEGER,"
    " received INTEGER NOT NULL,"
    " sent INTEGER,"
    " answered INTEGER,"
    " state INTEGER NOT NULL DEFAULT 0,"
    " answer TEXT,"
    " sends INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS events_pending ON events(id) WHERE state = 0;"
    "CREATE INDEX IF NOT EXISTS events_answered ON events(answered) WHERE state <> 0;";

// EventOfRow and RowOf read these by position: column i here is sqlite3_column_*(s, i) there, so
// inserting or reordering a name shifts every index.
constexpr const char* kRowColumns =
    "id, kind, unit, receiver, line, account, event_account, event, grp, zone, event_time, received, sent, "
    "answered, state, answer, sends";

// A prepared statement that finalizes itself and is reset before every use.
class Stmt {
 public:
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Finalizing a null statement is a no-op in SQLite, so a Stmt whose Prepare never ran or failed
  // is fine to destroy.
  ~Stmt() { sqlite3_finalize(s_); }
  bool Prepare(sqlite3* db, const char* sql) { return sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
  // Resetting drops any row a previous use left open, and clearing the bindings turns every
  // parameter back to NULL, so each caller binds all values afresh.
  sqlite3_stmt* Use() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    return s_;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

void BindText(sqlite3_stmt* s, int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 dies when this
  // returns. An index of 0, as Query passes for a name absent from its SQL, makes the bind fail
  // with SQLITE_RANGE, and the result is ignored.
  sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// An invalid time is stored as NULL; COM events have no event time, so their event_time is NULL.
// ColumnTime maps NULL back to an invalid QDateTime.
void BindTime(sqlite3_stmt* s, int index, const QDateTime& t) {
  if (t.isValid()) {
    sqlite3_bind_int64(s, index, t.toMSecsSinceEpoch());
  } else {
    sqlite3_bind_null(s, index);
  }
}

QString ColumnText(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  // A NULL column gives a null pointer and thus a null QString; the byte count is passed so the
  // text is not cut at a NUL.
  return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

QDateTime ColumnTime(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return QDateTime();
  return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(s, column));
}

// The kind and the qualified event text ("E602") of an event object.
Kind KindOf(const TAbstractMsData& event) {
  // Only trouble and restore are told apart here; every other type is stored as Cid.
  if (dynamic_cast<const TMsComTrouble*>(&event)) return Kind::Trouble;
  if (dynamic_cast<const TMsComRestore*>(&event)) return Kind::Restore;
  return Kind::Cid;
}

struct EventFields {
  QString eventAccount;
  QString event;
  QString group;
  QString zone;
  QDateTime eventTime;
};

// COM events get a qualifier letter before their code ("R" for restore, else "E"), so "602"
// becomes "E602"; EventOfRow strips it again with mid(1). A type that is neither CID nor COM
// yields empty text and a NULL time.
EventFields FieldsOf(const TAbstractMsData& event) {
  if (const auto* cid = dynamic_cast<const TMsCidEvent*>(&event)) {
    return {cid->Event.Account, cid->Event.Event, cid->Event.Group, cid->Event.Zone, cid->Event.EventTime};
  }
  if (const auto* com = dynamic_cast<const TMsComEvent*>(&event)) {
    const QString qualifier = dynamic_cast<const TMsComRestore*>(&event) ? QStringLiteral("R") : QStringLiteral("E");
    return {com->Account, qualifier + com->EventCode, com->Group, com->Zone, QDateTime()};
  }
  return {};
}

// Columns 0..9 of kRowColumns back into an event object.
std::unique_ptr<TAbstractMsData> EventOfRow(sqlite3_stmt* s) {
  const auto kind = Kind(sqlite3_column_int(s, 1));
  const qint32 receiver = sqlite3_column_int(s, 3);
  const qint32 line = sqlite3_column_int(s, 4);
  const QString account = ColumnText(s, 5);
  const QString event = ColumnText(s, 7);
  const QString group = ColumnText(s, 8);
  const QString zone = ColumnText(s, 9);
  std::unique_ptr<TAbstractMsData> data;
  switch (kind) {
    case Kind::Trouble:
      // mid(1) drops the qualifier letter that FieldsOf added: "E602" becomes "602".
      data = std::make_unique<TMsComTrouble>(receiver, account, line, event.mid(1), group, zone);
      break;
    case Kind::Restore:
      data = std::make_unique<TMsComRestore>(receiver, account, line, event.mid(1), group, zone);
      break;
    default:
      // A CID event keeps its stored text whole, and takes its own account from column 6, which
      // may differ from the receiver's account in column 5.
      data = std::make_unique<TMsCidEvent>(receiver, account, line,
                                           TCidEventRecord{ColumnTime(s, 10), ColumnText(s, 6), event, group, zone});
      break;
  }
  // The row id lets the queue mark this row again when it is resent after a restart.
  data->JournalId = sqlite3_column_int64(s, 0);
  data->Unit = sqlite3_column_int(s, 2);
  return data;
}

// Account is taken from event_account (column 6), not the receiver's account. Text joins event,
// grp and zone: "E602", "01", "003" give "CID=E602-01-003". State is cast straight from the stored
// integer.
TJournalRow RowOf(sqlite3_stmt* s) {
  TJournalRow row;
  row.Id = sqlite3_column_int64(s, 0);
  row.Unit = sqlite3_column_int(s, 2);
  row.Account = ColumnText(s, 6);
  row.Code = ColumnText(s, 7);
  row.Text = QStringLiteral("CID=%1-%2-%3").arg(ColumnText(s, 7), ColumnText(s, 8), ColumnText(s, 9));
  row.Received = ColumnTime(s, 11);
  row.Sent = ColumnTime(s, 12);
  row.Answered = ColumnTime(s, 13);
  row.State = TJournalState(sqlite3_column_int(s, 14));
  row.Answer = ColumnText(s, 15);
  row.Sends = sqlite3_column_int(s, 16);
  return row;
}

QString TimeText(const QDateTime& t) {
  // "-" stands for a step that has not happened yet, such as a pending row's answer.
  return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) : QStringLiteral("-");
}

// The first column of the statement's first row.
std::optional<qint64> ReadInt(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  std::optional<qint64> value;
  // Empty both when preparing fails and when no row comes back.
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    value = sqlite3_column_int64(s, 0);
  }
  sqlite3_finalize(s);
  return value;
}

// Renames the file and its WAL companions; the name it went to, or empty when it could not move.
QString SetAside(const QString& path, const QDateTime& now) {
  const QString aside = path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
  if (!QFile::rename(path, aside)) return QString();
  for (const char* suffix : {"-wal", "-shm"}) {
    if (QFileInfo::exists(path + QLatin1String(suffix))) QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
  }
  return aside;
}

}  // namespace

// Prepared once per writable open. A non-null st_ is the test for "open for writing" throughout:
// OpenForReading leaves it null, so writes fail and LoadPending and PendingCountAfter return
// nothing.
struct TEventJournal::Statements {
  Stmt begin, commit, rollback, insert, markSent, markAnswered, markSentAnswered, loadPending, countAfter, prune;
};

// Both timers are single-shot: endTimer_ ends the group opened in this turn, and marksTimer_
// writes the queued marks after markBatchMs_ when no group takes them first.
TEventJournal::TEventJournal(const QString& path, const TClock& clock, int markBatchMs, QObject* parent)
    : QObject(parent), path_(path), clock_(clock), markBatchMs_(markBatchMs) {
  endTimer_.setSingleShot(true);
  connect(&endTimer_, &QTimer::timeout, this, &TEventJournal::EndGroup);
  marksTimer_.setSingleShot(true);
  connect(&marksTimer_, &QTimer::timeout, this, &TEventJournal::WriteMarks);
}

TEventJournal::~TEventJournal() {
  // Writes any open group and queued marks, and waits for their sync, before the connection
  // closes.
  if (st_) Commit();
  CloseFile();
}

void TEventJournal::CloseFile() {
  syncThread_.reset();  // its connection closes before the last one, which removes the log
  st_.reset();
  // The last connection's close checkpoints the log into the file and removes it; commits run
  // without syncs (the sync thread makes them durable), so the close must sync, or a power cut
  // soon after a clean stop could take events that the removed log held.
  if (db_) Exec("PRAGMA synchronous=FULL");
  // sqlite3_close_v2 accepts a null handle, so this holds for a journal that never opened.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

QString TEventJournal::SqlError() const {
  return db_ ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(db_))).arg(sqlite3_extended_errcode(db_))
             : QStringLiteral("not open");
}

bool TEventJournal::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Closes first, so Open's second attempt starts with no statements, sync thread or connection. The
// busy timeout lets a short lock held by another connection, such as the sync thread's or a
// reader's, wait up to two seconds instead of failing at once.
bool TEventJournal::OpenFile(int flags) {
  CloseFile();
  const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    lastError_ = SqlError();
    // SQLite may hand back a handle even when opening fails, so it is closed here.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 2000);
  return true;
}

bool TEventJournal::Open(QString* setAside) {
  if (setAside) setAside->clear();
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // At most two attempts: the first on the file as found, and, when that one is damaged or foreign
  // and has been moved aside, a second on a new file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!OpenFile(kFlags)) return false;
    // A file that SQLite cannot read, or whose tables are someone else's, is not ours to change.
    const std::optional<qint64> appId = ReadInt(db_, "PRAGMA application_id");
    // Each read runs only if the one before succeeded, so the first failure leaves its error code
    // for sqlite3_errcode below.
    const std::optional<qint64> version = appId ? ReadInt(db_, "PRAGMA user_version") : std::nullopt;
    const std::optional<qint64> tables = version ? ReadInt(db_, "SELECT count(*) FROM sqlite_master") : std::nullopt;
    const bool readable = tables.has_value();
    const int code = sqlite3_errcode(db_);
    // Only NOTADB and CORRUPT count as damage; other failures, such as a busy lock or a permission
    // error, fail Open and leave the file where it is.
    const bool damaged = !readable && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT);
    if (!readable && !damaged) {
      lastError_ = SqlError();
      return false;
    }
    // A file with no tables counts as new whatever its ids, like the empty file SQLite just
    // created; a file with tables needs both ids to match.
    const bool foreign = !damaged && *tables > 0 && (*appId != kApplicationId || *version != kSchemaVersion);
    bool good = !damaged && !foreign && Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=FULL") &&
                Exec(kSchema) && Prepare();
    // Ids are stamped only on a new file, after the schema has created its tables.
    if (good && *tables == 0) {
      good = Exec(QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2")
                      .arg(kApplicationId)
                      .arg(kSchemaVersion)
                      .toLatin1()
                      .constData());
    }
    if (good) {
      RecountPending();
      // One more than the largest id, so an empty table starts at 1.
      nextId_ = ReadInt(db_, "SELECT coalesce(max(id), 0) FROM events").value_or(0) + 1;
      // These reads may come on damage that the first checks did not touch; then the file is moved
      // aside like any damaged one.
      const int rc = sqlite3_errcode(db_);
      if (rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB) {
        StartSyncThread();
        return true;
      }
    }
    const int rc = sqlite3_errcode(db_);
    // Any other failure leaves the file untouched and reports the error.
    if (!damaged && !foreign && rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB) {
      lastError_ = SqlError();
      st_.reset();
      sqlite3_close_v2(db_);
      db_ = nullptr;
      return false;
    }
    const QString why = foreign ? QStringLiteral("not an event journal") : SqlError();
    st_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    const QString aside = SetAside(path_, clock_.now());
    if (aside.isEmpty()) {
      lastError_ = QStringLiteral("%1 is damaged (%2) and cannot be moved aside").arg(path_, why);
      return false;
    }
    if (setAside) *setAside = QStringLiteral("%1: %2, kept as %3; a new journal is started").arg(path_, why, aside);
  }
  // Reached when the new file also had to be moved aside.
  return false;
}

// No create flag, so a missing file is reported instead of made. No statements and no sync thread
// are set up, so only Query, OldestPendingReceived and SizeOnDisk give results.
bool TEventJournal::OpenForReading() {
  if (!QFileInfo::exists(path_)) {
    lastError_ = QStringLiteral("%1 does not exist").arg(path_);
    return false;
  }
  if (!OpenFile(SQLITE_OPEN_READONLY)) return false;
  return true;
}

// BEGIN IMMEDIATE takes the write lock at the start of a group, so a lock conflict shows up in
// Begin. coalesce keeps the first send time, while sends counts every send. The answer updates
// touch only rows still at state 0, so a late repeat answer cannot change a final one; ApplyMarks
// checks sqlite3_changes for this. Prune deletes at most a chunk per run.
bool TEventJournal::Prepare() {
  st_ = std::make_unique<Statements>();
  return st_->begin.Prepare(db_, "BEGIN IMMEDIATE") && st_->commit.Prepare(db_, "COMMIT") &&
         st_->rollback.Prepare(db_, "ROLLBACK") &&
         st_->insert.Prepare(db_,
                             "INSERT INTO events(id, kind, unit, receiver, line, account, event_account, event, grp, "
                             "zone, event_time, received) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)") &&
         st_->markSent.Prepare(db_, "UPDATE events SET sent = coalesce(sent, ?), sends = sends + 1 WHERE id = ?") &&
         st_->markAnswered.Prepare(db_,
                                   "UPDATE events SET answered = ?, answer = ?, state = ? WHERE id = ? AND state = 0") &&
         st_->markSentAnswered.Prepare(db_,
                                       "UPDATE events SET sent = coalesce(sent, ?), sends = sends + 1, answered = ?, "
                                       "answer = ?, state = ? WHERE id = ? AND state = 0") &&
         st_->loadPending.Prepare(
             db_, (QByteArray("SELECT ") + kRowColumns + " FROM events WHERE state = 0 AND id > ? ORDER BY id LIMIT ?")
                      .constData()) &&
         st_->countAfter.Prepare(db_, "SELECT count(*) FROM events WHERE state = 0 AND id > ?") &&
         st_->prune.Prepare(db_,
                            "DELETE FROM events WHERE id IN (SELECT id FROM events WHERE state <> 0 AND answered < ? "
                            "LIMIT ?)");
}

// Rows pending on disk minus final answers queued but not yet written: 10 pending rows and 3
// queued deliveries give 7.
void TEventJournal::RecountPending() { pendingCount_ = PendingCountAfter(0) - finalMarks_; }

qint64 TEventJournal::PendingCountAfter(qint64 afterId) {
  if (!st_) return 0;
  sqlite3_stmt* s = st_->countAfter.Use();
  sqlite3_bind_int64(s, 1, afterId);
  const qint64 count = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  sqlite3_reset(s);  // a statement left on its row would hold a read snapshot and keep the WAL growing
  return count;
}

// The first call in a turn opens the transaction and schedules EndGroup; later calls in the same
// turn join it. A failed BEGIN goes through Fail, so the whole turn's group counts as failed.
bool TEventJournal::Begin() {
  if (!st_) {
    Fail(lastError_.isEmpty() ? QStringLiteral("the event journal is not open") : lastError_);
    return false;
  }
  if (inGroup_) return true;
  if (sqlite3_step(st_->begin.Use()) != SQLITE_DONE) {
    Fail(SqlError());
    return false;
  }
  inGroup_ = true;
  ScheduleEnd();
  return true;
}

void TEventJournal::ScheduleEnd() {
  // A zero timeout fires only once control is back in the event loop, so every append of the
  // current turn lands in one commit.
  if (!endTimer_.isActive()) endTimer_.start(0);
}

// Rolls back the open group, so its appended rows are gone and the pending count is read again
// from disk. groupFailed_ stays set until EndGroup, so any AfterDurable call in the same turn runs
// its lost callback.
void TEventJournal::Fail(const QString& why) {
  lastError_ = why;
  if (inGroup_) {
    if (st_) sqlite3_step(st_->rollback.Use());
    inGroup_ = false;
    RecountPending();
    const qint64 firstLost = groupFirstId_;
    groupFirstId_ = 0;
    emit groupLost(why, firstLost);
  }
  groupFailed_ = true;
  ScheduleEnd();
}

// Nothing is rolled back: rows already in the group are still committed by EndGroup, but since the
// group counts as failed, its waiting actions run lost.
void TEventJournal::FailGroup(const QString& why) {
  lastError_ = why;
  groupFailed_ = true;
  ScheduleEnd();
}

std::optional<qint64> TEventJournal::Append(const TAbstractMsData& event) {
  if (!Begin()) return std::nullopt;
  const EventFields f = FieldsOf(event);
  // The id is taken before the insert and not given back on failure, so a rolled-back row's id is
  // not reused in this run.
  const qint64 id = nextId_++;
  sqlite3_stmt* s = st_->insert.Use();
  sqlite3_bind_int64(s, 1, id);
  sqlite3_bind_int(s, 2, int(KindOf(event)));
  sqlite3_bind_int(s, 3, event.Unit);
  sqlite3_bind_int(s, 4, event.ReceiverNumber);
  sqlite3_bind_int(s, 5, event.LineNumber);
  BindText(s, 6, event.Account);
  BindText(s, 7, f.eventAccount);
  BindText(s, 8, f.event);
  BindText(s, 9, f.group);
  BindText(s, 10, f.zone);
  BindTime(s, 11, f.eventTime);
  BindTime(s, 12, clock_.now());
  if (sqlite3_step(s) != SQLITE_DONE) {
    Fail(SqlError());
    return std::nullopt;
  }
  ++pendingCount_;
  if (groupFirstId_ == 0) groupFirstId_ = id;
  return id;
}

void TEventJournal::MarkSent(qint64 id) {
  // Row ids start at 1, so 0 names no row and is ignored.
  if (id == 0) return;
  marks_.push_back({id, clock_.now(), std::nullopt, QString()});
  ScheduleMarks();
}

void TEventJournal::MarkAnswered(qint64 id, TJournalState state, const QString& answer) {
  if (id == 0) return;
  marks_.push_back({id, clock_.now(), state, answer});
  // An answer that leaves the row pending, a refusal to be retried, does not change the count.
  if (state != TJournalState::Pending) {
    ++finalMarks_;
    --pendingCount_;
  }
  ScheduleMarks();
}

void TEventJournal::ScheduleMarks() {
  // With a fast station every answer comes in a turn of its own: a transaction each would cost
  // more than the station's round trip.
  if (!inGroup_ && !marksTimer_.isActive()) marksTimer_.start(markBatchMs_);
}

void TEventJournal::WriteMarks() {
  // A group of units' rows that is open takes the marks at its end, with its disk sync.
  if (!inGroup_) Commit();
}

bool TEventJournal::ApplyMarks() {
  std::vector<Mark> marks;
  // The queue is taken whole, and finalMarks_ is zeroed because these marks now go to the file;
  // pendingCount_ already left them out. The timer stops because this batch is being written now.
  marks.swap(marks_);
  finalMarks_ = 0;
  marksTimer_.stop();
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark& m = marks[i];
    sqlite3_stmt* s = nullptr;
    // A send and its answer come one after the other: one statement for both.
    const bool answeredSend =
        !m.state && i + 1 < marks.size() && marks[i + 1].id == m.id && marks[i + 1].state.has_value();
    const Mark& answer = answeredSend ? marks[++i] : m;
    if (answeredSend) {
      s = st_->markSentAnswered.Use();
      BindTime(s, 1, m.time);
      BindTime(s, 2, answer.time);
      BindText(s, 3, answer.answer);
      sqlite3_bind_int(s, 4, int(*answer.state));
      sqlite3_bind_int64(s, 5, m.id);
    } else if (m.state) {
      s = st_->markAnswered.Use();
      BindTime(s, 1, m.time);
      BindText(s, 2, m.answer);
      sqlite3_bind_int(s, 3, int(*m.state));
      sqlite3_bind_int64(s, 4, m.id);
    } else {
      s = st_->markSent.Use();
      BindTime(s, 1, m.time);
      sqlite3_bind_int64(s, 2, m.id);
    }
    if (sqlite3_step(s) != SQLITE_DONE) {
      // The batch was already taken out of marks_, so its marks are not queued again once Fail
      // rolls back.
      Fail(SqlError());
      return false;
    }
    // Counted off when the answer came; a row that was not pending here was never counted.
    if (answer.state && *answer.state != TJournalState::Pending && sqlite3_changes(db_) == 0) ++pendingCount_;
  }
  return true;
}

// Three cases in order: the group failed, so lost runs; rows are being written this turn, so the
// action waits for EndGroup; earlier groups are still syncing, so it waits behind the latest;
// otherwise it runs at once.
void TEventJournal::AfterDurable(std::function<void()> action, std::function<void()> lost) {
  if (groupFailed_) {
    if (lost) lost();
    return;
  }
  if (inGroup_) {
    waiting_.push_back({std::move(action), std::move(lost)});
    return;
  }
  if (!syncing_.empty()) {  // rows of an earlier turn are still on their way to the disk
    syncing_.back().waiting.push_back({std::move(action), std::move(lost)});
    return;
  }
  action();
}

void TEventJournal::StartSyncThread() {
  // Commits write the log without a disk sync; the sync thread syncs it, and checkpoints it on a
  // connection of its own with full syncs: a checkpoint inside a commit without syncs could let
  // the log be rewritten before the database file has its pages.
  Exec("PRAGMA synchronous=OFF");
  // The hook gets the log's page count after each commit; CommitGroup compares it with
  // kCheckpointFrames.
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int pages) {
        static_cast<TEventJournal*>(self)->walFrames_ = pages;
        return SQLITE_OK;
      },
      this);
  syncThread_ = std::make_unique<TJournalSyncThread>(path_, [this](quint64 ticket, bool ok, const QString& error) {
    // The callback comes from the sync thread; a queued call moves it to this object's thread, so
    // Synced runs on the main thread.
    QMetaObject::invokeMethod(this, [this, ticket, ok, error] { Synced(ticket, ok, error); }, Qt::QueuedConnection);
  });
}

void TEventJournal::Synced(quint64 ticket, bool ok, const QString& error) {
  if (!ok) {
    // The rows stay committed and go to the station; their units, not acknowledged, send again.
    lastError_ = error;
    emit groupLost(error, 0);
  }
  // Every entry whose ticket is at or below the reported one is settled, oldest first, so one
  // report can free several groups.
  while (!syncing_.empty() && syncing_.front().ticket <= ticket) {
    std::vector<Waiting> waiting = std::move(syncing_.front().waiting);
    syncing_.pop_front();
    for (Waiting& w : waiting) {
      if (ok) {
        w.action();
      } else if (w.lost) {
        w.lost();
      }
    }
  }
}

bool TEventJournal::Commit() {
  quint64 ticket = 0;
  if (!CommitGroup(&ticket)) return false;
  // A nonzero ticket only ever comes from syncThread_, so it exists when waited on.
  return ticket == 0 || syncThread_->Wait(ticket, &lastError_);
}

bool TEventJournal::CommitGroup(quint64* ticket) {
  *ticket = 0;
  // Recorded before the marks below may open a group of their own, so a group made only for marks
  // does not ask for a row sync.
  const bool rows = inGroup_;
  if (!marks_.empty() && st_ && (!Begin() || !ApplyMarks())) return false;
  // With no group and no marks there is nothing to write: the result is success unless the group
  // already failed.
  if (!inGroup_) return !groupFailed_;
  inGroup_ = false;
  const qint64 firstId = std::exchange(groupFirstId_, 0);
  if (sqlite3_step(st_->commit.Use()) != SQLITE_DONE) {
    inGroup_ = true;  // so that Fail rolls it back
    groupFirstId_ = firstId;
    Fail(SqlError());
    return false;
  }
  // Only rows written in this group need the disk sync; the station's answers alone do not: one
  // lost in a power cut means the event goes out once more.
  const bool checkpoint = walFrames_ >= kCheckpointFrames;
  if (syncThread_ && (rows || checkpoint)) {
    const quint64 requested = syncThread_->Request(checkpoint);
    if (rows) *ticket = requested;
  }
  return true;
}

void TEventJournal::EndGroup() {
  quint64 ticket = 0;
  // Without rows of units in this turn the marks wait for their batch.
  const bool kept = (!inGroup_ || CommitGroup(&ticket)) && !groupFailed_;
  groupFailed_ = false;
  // Marks left by a group that failed before its end took them.
  if (!marks_.empty()) ScheduleMarks();
  std::vector<Waiting> waiting;
  waiting.swap(waiting_);
  // The actions wait for this group's own sync ticket.
  if (kept && ticket != 0) {
    syncing_.push_back({ticket, std::move(waiting)});
    return;
  }
  // No rows were written this turn, but earlier groups are still syncing, so the actions wait
  // behind the latest of them.
  if (kept && !syncing_.empty()) {  // behind the rows of earlier turns
    for (Waiting& w : waiting) syncing_.back().waiting.push_back(std::move(w));
    return;
  }
  for (Waiting& w : waiting) {
    if (kept) {
      w.action();
    } else if (w.lost) {
      w.lost();
    }
  }
}

// Pages by id: passing the last id of one page fetches the next. A row whose text was stored by
// FieldsOf comes back as the matching event type.
std::vector<std::unique_ptr<TAbstractMsData>> TEventJournal::LoadPending(qint64 afterId, int limit) {
  std::vector<std::unique_ptr<TAbstractMsData>> events;
  if (!st_) return events;
  sqlite3_stmt* s = st_->loadPending.Use();
  sqlite3_bind_int64(s, 1, afterId);
  sqlite3_bind_int(s, 2, limit);
  while (sqlite3_step(s) == SQLITE_ROW) events.push_back(EventOfRow(s));
  return events;
}

int TEventJournal::Prune(const QDateTime& answeredBefore) {
  constexpr int kChunk = 10000;
  // Runs only outside a group, so its deletes never ride in an events transaction. At most kChunk
  // rows go per call; a caller can call again until it returns 0. An invalid time binds NULL, so
  // answered < NULL deletes nothing.
  if (!st_ || inGroup_) return 0;
  sqlite3_stmt* s = st_->prune.Use();
  BindTime(s, 1, answeredBefore);
  sqlite3_bind_int(s, 2, kChunk);
  if (sqlite3_step(s) != SQLITE_DONE) {
    lastError_ = SqlError();
    return 0;
  }
  return sqlite3_changes(db_);
}

// Adds a clause, with a named parameter, only for each filter that is set, then binds every name;
// a name not in the SQL gets index 0 and its bind does nothing. A 3-character code ignores the
// qualifier: "602" matches "E602" and "R602". A 4-character code compares whole, ignoring case;
// other lengths do not filter. A Limit of 0 adds no LIMIT.
std::vector<TJournalRow> TEventJournal::Query(const TJournalFilter& filter) {
  std::vector<TJournalRow> rows;
  if (!db_) return rows;
  QByteArray sql = QByteArray("SELECT ") + kRowColumns + " FROM events WHERE 1";
  if (filter.Since.isValid()) sql += " AND received >= :since";
  if (filter.Until.isValid()) sql += " AND received < :until";
  if (filter.Unit) sql += " AND unit = :unit";
  if (!filter.Account.isEmpty()) sql += " AND upper(event_account) = upper(:account)";
  if (filter.Code.size() == 3) sql += " AND substr(event, 2) = :code";
  if (filter.Code.size() == 4) sql += " AND upper(event) = upper(:code)";
  if (filter.PendingOnly) sql += " AND state = 0";
  if (filter.RefusedOnly) sql += " AND state = 2";
  sql += filter.NewestFirst ? " ORDER BY id DESC" : " ORDER BY id";
  if (filter.Limit > 0) sql += " LIMIT :limit";
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
    lastError_ = SqlError();
    return rows;
  }
  const auto bind = [s](const char* name) { return sqlite3_bind_parameter_index(s, name); };
  BindTime(s, bind(":since"), filter.Since);
  BindTime(s, bind(":until"), filter.Until);
  if (filter.Unit) sqlite3_bind_int(s, bind(":unit"), *filter.Unit);
  BindText(s, bind(":account"), filter.Account);
  BindText(s, bind(":code"), filter.Code);
  sqlite3_bind_int(s, bind(":limit"), filter.Limit);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) rows.push_back(RowOf(s));
  if (rc != SQLITE_DONE) lastError_ = SqlError();
  sqlite3_finalize(s);
  return rows;
}

// The row with the lowest id, which is the oldest pending row by append order.
QDateTime TEventJournal::OldestPendingReceived() {
  if (!db_) return {};
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT received FROM events WHERE state = 0 ORDER BY id LIMIT 1", -1, &s, nullptr) !=
      SQLITE_OK) {
    lastError_ = SqlError();
    return {};
  }
  const QDateTime received = sqlite3_step(s) == SQLITE_ROW ? ColumnTime(s, 0) : QDateTime();
  sqlite3_finalize(s);
  return received;
}

qint64 TEventJournal::SizeOnDisk() const {
  // A missing -wal file adds 0; the -shm file is not counted.
  return QFileInfo(path_).size() + QFileInfo(path_ + QStringLiteral("-wal")).size();
}

QString JournalRowText(const TJournalRow& row) {
  QString state;
  switch (row.State) {
    case TJournalState::Pending: state = QStringLiteral("pending"); break;
    case TJournalState::Delivered: state = QStringLiteral("delivered"); break;
    case TJournalState::Refused: state = QStringLiteral("refused by the station"); break;
  }
  if (!row.Answer.isEmpty()) state += QStringLiteral(" (%1)").arg(row.Answer);
  // -1 prints "----"; other units print as four uppercase hex digits, so 26 prints "001A". A
  // pending row shows "-" as its acknowledge time even when a retried refusal set Answered.
  const QString unit = row.Unit < 0 ? QStringLiteral("----") : QStringLiteral("%1").arg(row.Unit, 4, 16, QLatin1Char('0')).toUpper();
  return QStringLiteral("#%1 received %2 sent %3 acknowledged %4 [Unit %5] [Account %6] [%7] sends %8 %9")
      .arg(row.Id)
      .arg(TimeText(row.Received), TimeText(row.Sent),
           TimeText(row.State == TJournalState::Pending ? QDateTime() : row.Answered), unit, row.Account, row.Text)
      .arg(row.Sends)
      .arg(state);
}

}  // namespace portiva
