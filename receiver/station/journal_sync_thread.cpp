#include "receiver/station/journal_sync_thread.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

namespace portiva {

TJournalSyncThread::TJournalSyncThread(const QString& databasePath, Done done)
    : path_(databasePath), done_(std::move(done)), thread_([this] { Run(); }) {}

TJournalSyncThread::~TJournalSyncThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (walFd_ >= 0) ::close(walFd_);
  sqlite3_close_v2(checkpointer_);
}

quint64 TJournalSyncThread::Request(bool checkpoint) {
  quint64 ticket = 0;
  {
    std::lock_guard lock(mutex_);
    ticket = ++requested_;
    checkpointWanted_ = checkpointWanted_ || checkpoint;
  }
  wake_.notify_one();
  return ticket;
}

bool TJournalSyncThread::Wait(quint64 ticket, QString* error) {
  std::unique_lock lock(mutex_);
  synced_.wait(lock, [&] { return doneTicket_ >= ticket; });
  if (!lastOk_ && error) *error = lastError_;
  return lastOk_;
}

void TJournalSyncThread::Run() {
  quint64 synced = 0;
  for (;;) {
    quint64 ticket = 0;
    bool checkpoint = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || requested_ > synced; });
      if (requested_ == synced) return;  // stopping with nothing left to do
      ticket = requested_;
      checkpoint = std::exchange(checkpointWanted_, false);
    }
    QString error;
    const bool ok = Sync(error);
    synced = ticket;
    done_(ticket, ok, error);
    {
      std::lock_guard lock(mutex_);
      doneTicket_ = ticket;
      lastOk_ = ok;
      lastError_ = error;
    }
    synced_.notify_all();
    // After the answer: the rows are durable in the log already, and their units need not wait
    // for the pages to be copied into the database file.
    if (ok && checkpoint) Checkpoint();
  }
}

bool TJournalSyncThread::Sync(QString& error) {
  // The log keeps its file (and inode) while the journal is open: it is rewritten from its start
  // after a checkpoint, never replaced, so one descriptor serves for the whole run.
  if (walFd_ < 0) {
    walFd_ = ::open(QFile::encodeName(path_ + QStringLiteral("-wal")).constData(), O_RDONLY | O_CLOEXEC);
    if (walFd_ < 0) {
      error = QStringLiteral("%1-wal: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
  }
  if (::fdatasync(walFd_) != 0) {
    error = QStringLiteral("%1-wal: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

void TJournalSyncThread::Checkpoint() {
  // Full syncs: the database file is on disk before the log may be rewritten from its start. A
  // checkpoint that cannot run now (busy) runs with a later request.
  if (!checkpointer_) {
    if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &checkpointer_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
      sqlite3_close_v2(checkpointer_);
      checkpointer_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(checkpointer_, 100);
    sqlite3_exec(checkpointer_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  }
  sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace portiva
