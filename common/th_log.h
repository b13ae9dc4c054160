#pragma once
// TThLog: queues log lines for files and writes them on a worker thread, so callers never wait on disk.
// AddDaily/AddToFile/HasPending are safe from any thread; OnError is emitted on the owner's thread.
// The worker keeps the files it wrote to last open (at most kMaxOpenFiles) until it has been idle
// for a tenth of a second, and closes them when it stops.

#include <QDate>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace portiva {

class TClock;
class TRecentLogFiles;

class TThLog : public QObject {
  Q_OBJECT
 public:
  // A few tens: the daily file and the accounts being written to; beyond that a line finds its
  // file closed anyway when thousands of units take turns.
  static constexpr int kMaxOpenFiles = 32;

  // dailyFolder ends in "/" (the receiver passes dataDir + "Log/All msg/"); the clock picks the
  // day of AddDaily and must outlive this object.
  TThLog(const QString& dailyFolder, const TClock& clock, QObject* parent = nullptr);
  // Writes every queued line, then stops the worker (which the first line started).
  ~TThLog() override;
  TThLog(const TThLog&) = delete;
  TThLog& operator=(const TThLog&) = delete;

  // Queues text for today's file, dailyFolder + "yyyy-MM-dd.log" (the day taken now).
  void AddDaily(const QString& text);
  // The same for the file of the given day, for a caller that has just read the clock.
  void AddDaily(const QString& text, QDate day);
  // Queues text for fileName; lines end with CR LF on disk.
  void AddToFile(const QString& fileName, const QString& text);
  // True while some queued line is not yet written (taken but still being written counts as pending).
  bool HasPending() const;

  // Room of the queue's arrays: 1000 at first, growing by 1000 below 10,000 and by 5000 from then on,
  // and set back to 20,000 once a backlog above 49,999 has drained.
  int capacity() const;
  // Holds the worker before it takes the next entries, and lets it go again. For measuring backlogs.
  void SetPaused(bool paused);

 signals:
  // A write failed: "<reason> [<file name>]". That line is lost; the following ones are written.
  void OnError(const QString& errMsg);

 private:
  // The entries the worker took in one step: the first count slots of the arrays.
  struct Batch {
    std::vector<QString> fileNames;
    std::vector<QString> texts;
    int count = 0;
  };
  // What the worker does next.
  enum class Step { kWrite, kCloseFiles, kStop };
  void Run();
  // Waits for entries and takes every queued one into batch (kWrite). Right after writing
  // (afterWrite) it looks for more for a while first; kCloseFiles when none came meanwhile and
  // files are open; kStop when stopping with nothing left.
  Step TakeEntries(Batch& batch, bool afterWrite, bool filesOpen);
  void WriteEntries(Batch& batch, TRecentLogFiles& files);
  // Queues text for *fileName, or for day's daily file when fileName is null.
  void Push(const QString* fileName, QDate day, const QString& text);
  void ReportWriteError(const QString& reason, const QString& fileName);

  const QString dailyFolder_;
  const TClock& clock_;

  mutable std::mutex mutex_;  // guards everything down to stopping_
  QDate day_;                 // the day dayFileName_ was made for
  QString dayFileName_;
  std::condition_variable wake_;
  // The queue: two parallel arrays of capacity_ slots, the first count_ of them in use.
  std::vector<QString> fileNames_;
  std::vector<QString> texts_;
  int capacity_ = 0;
  int count_ = 0;
  bool workerWaiting_ = false;
  bool paused_ = false;
  bool stopping_ = false;

  std::atomic<int> pending_{0};  // queued plus taken-but-unwritten entries
  std::thread worker_;
};

}  // namespace portiva
