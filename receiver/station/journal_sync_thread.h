#pragma once
// TJournalSyncThread: makes the event journal's write-ahead log durable off the main thread. Each
// Request is answered once a disk sync begun after it has ended; requests that wait while a sync
// runs share the next one. It also checkpoints the log into the database file when asked, on a
// connection of its own with full syncs. Request from one thread; `done` runs on this one's own
// thread; the journal file must outlive it (the destructor finishes what was requested).

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

namespace portiva {

class TJournalSyncThread {
 public:
  // Called after each sync with the last ticket it covers; ok false: the sync failed (error says why).
  using Done = std::function<void(quint64 ticket, bool ok, const QString& error)>;

  TJournalSyncThread(const QString& databasePath, Done done);
  ~TJournalSyncThread();
  TJournalSyncThread(const TJournalSyncThread&) = delete;
  TJournalSyncThread& operator=(const TJournalSyncThread&) = delete;

  // Asks for a sync of everything written to the log so far (and a checkpoint after it); the
  // ticket that `done` will report.
  quint64 Request(bool checkpoint);
  // Blocks until the sync that covers the ticket has ended and `done` has run for it; false (and
  // why) when it failed.
  bool Wait(quint64 ticket, QString* error);

 private:
  void Run();
  bool Sync(QString& error);
  void Checkpoint();

  const QString path_;
  const Done done_;
  int walFd_ = -1;            // this thread only
  sqlite3* checkpointer_ = nullptr;  // this thread only
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable synced_;
  quint64 requested_ = 0;  // under mutex_, as the three below
  quint64 doneTicket_ = 0;
  bool lastOk_ = true;
  QString lastError_;
  bool checkpointWanted_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace portiva
