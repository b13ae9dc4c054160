#pragma once
// TEventJournal: the durable record of every event for the station ("Events.db", SQLite in WAL
// mode): rows are written as pending before the event is queued, committed in groups (one commit
// per event-loop turn, its disk sync on a thread of its own) and marked delivered or refused when
// the station answers (those marks in short batches: see MarkSent); it also answers history
// queries. Main thread only; borrows the clock, which must outlive it.

#include "receiver/station/ms_data.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace portiva {

class TClock;
class TJournalSyncThread;

// One event as the journal keeps it. Times are null when the step has not happened.
struct TJournalRow {
  qint64 Id = 0;
  int Unit = -1;  // -1: the receiver's own event
  QString Account;
  QString Code;   // "E602": the qualifier letter and the code
  QString Text;   // "CID=E602-01-003" (the qualifier letter, code, group and zone)
  QDateTime Received;
  QDateTime Sent;
  QDateTime Answered;
  TJournalState State = TJournalState::Pending;
  QString Answer;  // the station's last answer ("ACK", "NAK", "DUH")
  int Sends = 0;
};

// What a history query asks for; unset fields do not filter.
struct TJournalFilter {
  QDateTime Since;  // received at or after
  QDateTime Until;  // received before
  std::optional<int> Unit;
  QString Account;  // exact, case-insensitive
  QString Code;     // the three-digit code, with or without the qualifier letter
  bool PendingOnly = false;
  int Limit = 0;    // 0: no limit
  bool RefusedOnly = false;
  bool NewestFirst = false;  // else oldest first
};

class TEventJournal : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kFileName = "Events.db";
  // How long the station's answers may wait for a write (see MarkSent).
  static constexpr int kMarkBatchMs = 20;

  TEventJournal(const QString& path, const TClock& clock, int markBatchMs = kMarkBatchMs, QObject* parent = nullptr);
  ~TEventJournal() override;
  TEventJournal(const TEventJournal&) = delete;
  TEventJournal& operator=(const TEventJournal&) = delete;

  // Opens the file, creating it when missing. A file that is damaged or not a journal is moved
  // aside under a dated name ("Events.db.damaged-<yyyyMMdd-hhmmss>") and a new one is started;
  // the returned text says so (empty when nothing was moved). False when no journal could be
  // opened at all (LastError says why); every write then fails.
  bool Open(QString* setAside = nullptr);
  // Read-only, for looking at the history while a receiver writes (WAL readers do not block it).
  bool OpenForReading();
  bool IsOpen() const { return db_ != nullptr; }
  const QString& Path() const { return path_; }
  QString LastError() const { return lastError_; }

  // Writes the event as pending in the current group; its row id, or nothing when the write
  // failed (the group then fails as a whole: see AfterDurable).
  std::optional<qint64> Append(const TAbstractMsData& event);
  // The event went out; the station's answer: final (delivered, or refused for good) or a refusal
  // that is retried. Written with the current group when one is open, else together with the
  // other marks of the next markBatchMs in a transaction without a disk sync of its own, and at
  // Commit. A crash may lose that last batch: its events go out once more, none is lost. The
  // pending count follows a final answer at once.
  void MarkSent(qint64 id);
  void MarkAnswered(qint64 id, TJournalState state, const QString& answer);
  // A write that had to be refused elsewhere (the journal is full) fails the current group.
  void FailGroup(const QString& why);

  // Runs the action once every row written so far has reached the disk; runs it at once when
  // nothing is waiting; when the group failed (a write, the commit or its sync) runs `lost` instead.
  void AfterDurable(std::function<void()> action, std::function<void()> lost = {});
  // Ends the current group now: commit and sync, waiting for the sync. False when the commit
  // failed (rolled back) or the sync failed.
  bool Commit();
  bool GroupFailed() const { return groupFailed_; }

  qint64 PendingCount() const { return pendingCount_; }
  // Pending rows after the given id, oldest first, at most `limit`, as events for the queue.
  std::vector<std::unique_ptr<TAbstractMsData>> LoadPending(qint64 afterId, int limit);
  qint64 PendingCountAfter(qint64 afterId);
  // Deletes delivered and refused rows answered before the time; how many went.
  int Prune(const QDateTime& answeredBefore);
  std::vector<TJournalRow> Query(const TJournalFilter& filter);
  // When the oldest pending event was received; null when none is pending.
  QDateTime OldestPendingReceived();
  // The bytes the journal takes on disk (the file and its write-ahead log).
  qint64 SizeOnDisk() const;

 signals:
  // A group failed to be written; its rows from firstLostId on are gone (0: none are gone: it had
  // only answers, or its rows were committed but their disk sync failed). Their events may still
  // be queued in memory.
  void groupLost(const QString& why, qint64 firstLostId);

 private:
  bool OpenFile(int flags);
  void CloseFile();
  bool Prepare();
  bool Exec(const char* sql);
  bool ApplyMarks();
  bool Begin();
  void ScheduleEnd();
  void ScheduleMarks();
  void WriteMarks();
  void EndGroup();
  void StartSyncThread();
  // Commits the open group and the answers waiting; when the group held rows, *ticket is the
  // sync thread's ticket for their disk sync (else 0).
  bool CommitGroup(quint64* ticket);
  void Synced(quint64 ticket, bool ok, const QString& error);
  void Fail(const QString& why);
  void RecountPending();
  QString SqlError() const;

  const QString path_;
  const TClock& clock_;
  sqlite3* db_ = nullptr;
  struct Statements;
  std::unique_ptr<Statements> st_;
  QString lastError_;
  qint64 pendingCount_ = 0;
  qint64 nextId_ = 1;  // never reused within a run, even after a rolled-back group
  qint64 groupFirstId_ = 0;  // the first row of the open group; 0 when it has none yet
  bool inGroup_ = false;
  bool groupFailed_ = false;
  bool endScheduled_ = false;
  struct Waiting {
    std::function<void()> action;
    std::function<void()> lost;
  };
  std::vector<Waiting> waiting_;
  // Groups committed whose disk sync runs on the sync thread, oldest first, with their actions.
  struct Syncing {
    quint64 ticket;
    std::vector<Waiting> waiting;
  };
  std::deque<Syncing> syncing_;
  int walFrames_ = 0;  // pages in the write-ahead log after the last commit
  std::unique_ptr<TJournalSyncThread> syncThread_;  // while open for writing
  struct Mark {
    qint64 id;
    QDateTime time;
    std::optional<TJournalState> state;  // none: sent
    QString answer;
  };
  std::vector<Mark> marks_;
  qint64 finalMarks_ = 0;  // marks_ that end a pending row: no longer counted as pending
  QTimer endTimer_;
  const int markBatchMs_;
  QTimer marksTimer_;  // single shot: the marks' batch is written when no group takes it first
};

// One history row as a line of `portiva --events`.
QString JournalRowText(const TJournalRow& row);

}  // namespace portiva
