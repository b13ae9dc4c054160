#include "common/th_log.h"

#include <QByteArray>
#include <QMetaObject>
#include <chrono>
#include <exception>
#include <unordered_map>

#include "common/clock.h"
#include "common/recent_log_files.h"

namespace portiva {

namespace {

constexpr int kFirstCapacity = 1000;
constexpr int kSmallStep = 1000;
constexpr int kLargeStep = 5000;
constexpr int kLargeFrom = 10'000;
constexpr int kShrinkAbove = 49'999;
constexpr int kShrinkTo = 20'000;
// After the queue runs empty the worker looks again every millisecond for a tenth of a second
// before it sleeps until a caller wakes it.
constexpr std::chrono::milliseconds kPollInterval{1};
constexpr int kIdlePolls = 100;

// The lines of one file within a step, in the order they were queued.
struct FileBlock {
  QString fileName;
  QByteArray lines;
};

// The step's blocks in the order their files first appear, found by name: with thousands of
// accounts a step holds thousands of files, too many to search one by one for every line.
class TFileBlocks {
 public:
  QByteArray& LinesFor(const QString& fileName) {
    const auto [found, added] = indexOf_.try_emplace(fileName, blocks_.size());
    if (added) blocks_.push_back({fileName, {}});
    return blocks_[found->second].lines;
  }
  const std::vector<FileBlock>& blocks() const { return blocks_; }

 private:
  std::vector<FileBlock> blocks_;
  std::unordered_map<QString, std::size_t> indexOf_;
};

}  // namespace

TThLog::TThLog(const QString& dailyFolder, const TClock& clock, QObject* parent)
    : QObject(parent), dailyFolder_(dailyFolder), clock_(clock) {
  capacity_ = kFirstCapacity;
  fileNames_.resize(capacity_);
  texts_.resize(capacity_);
}

TThLog::~TThLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    paused_ = false;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void TThLog::AddDaily(const QString& text) { AddDaily(text, clock_.now().date()); }

void TThLog::AddDaily(const QString& text, QDate day) { Push(nullptr, day, text); }

void TThLog::AddToFile(const QString& fileName, const QString& text) { Push(&fileName, QDate(), text); }

void TThLog::Push(const QString* fileName, QDate day, const QString& text) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (!fileName) {
      if (day != day_) {
        day_ = day;
        dayFileName_ = dailyFolder_ + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
      }
      fileName = &dayFileName_;
    }
    if (count_ >= capacity_) {
      capacity_ += capacity_ < kLargeFrom ? kSmallStep : kLargeStep;
      fileNames_.resize(capacity_);
      texts_.resize(capacity_);
    }
    fileNames_[count_] = *fileName;
    texts_[count_] = text;
    ++count_;
    pending_.fetch_add(1, std::memory_order_relaxed);
    wake = std::exchange(workerWaiting_, false);
    // The worker starts with the first line: building the log starts no thread.
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  }
  if (wake) wake_.notify_one();
}

bool TThLog::HasPending() const { return pending_.load(std::memory_order_acquire) != 0; }

int TThLog::capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

void TThLog::SetPaused(bool paused) {
  {
    std::lock_guard lock(mutex_);
    paused_ = paused;
  }
  wake_.notify_all();
}

void TThLog::Run() {
  Batch batch;
  // Closed at the end of this function, when the worker stops.
  TRecentLogFiles files(kMaxOpenFiles);
  bool afterWrite = false;
  for (;;) {
    switch (TakeEntries(batch, afterWrite, files.size() > 0)) {
      case Step::kStop:
        return;
      case Step::kCloseFiles:
        files.CloseAll();
        afterWrite = false;
        break;
      case Step::kWrite:
        WriteEntries(batch, files);
        // Only now are the lines on disk (or lost with an error): the close may go on.
        pending_.fetch_sub(batch.count, std::memory_order_release);
        afterWrite = true;
        break;
    }
  }
}

TThLog::Step TThLog::TakeEntries(Batch& batch, bool afterWrite, bool filesOpen) {
  std::unique_lock lock(mutex_);
  int idlePolls = afterWrite ? 0 : kIdlePolls;
  while (paused_ || count_ == 0) {
    if (stopping_ && !paused_) return Step::kStop;
    if (!paused_ && idlePolls < kIdlePolls) {
      // Right after work, look again shortly instead of asking to be woken: under steady load the
      // callers then never pay for waking this thread, and lines are written in larger blocks.
      ++idlePolls;
      wake_.wait_for(lock, kPollInterval);
      continue;
    }
    // Idle: no descriptors are held while nothing comes, nor the space of a file an operator removed.
    if (!paused_ && filesOpen) return Step::kCloseFiles;
    // A producer that sees this flag wakes the worker; it is cleared by that producer.
    workerWaiting_ = true;
    wake_.wait(lock);
  }
  workerWaiting_ = false;
  // Every queued entry is taken at once by trading the filled arrays for the worker's emptied
  // ones, so callers wait for a swap, never for entries being copied out.
  batch.fileNames.resize(capacity_);
  batch.texts.resize(capacity_);
  std::swap(batch.fileNames, fileNames_);
  std::swap(batch.texts, texts_);
  batch.count = count_;
  count_ = 0;
  if (capacity_ > kShrinkAbove) {
    capacity_ = kShrinkTo;
    fileNames_.resize(capacity_);
    texts_.resize(capacity_);
    fileNames_.shrink_to_fit();
    texts_.shrink_to_fit();
  }
  return Step::kWrite;
}

void TThLog::WriteEntries(Batch& batch, TRecentLogFiles& files) {
  TFileBlocks blocks;
  for (int i = 0; i < batch.count; ++i) {
    QByteArray& lines = blocks.LinesFor(batch.fileNames[i]);
    lines += batch.texts[i].toUtf8();
    lines += "\r\n";
    // Emptied here, outside the lock, before the arrays go back to the queue.
    batch.fileNames[i] = QString();
    batch.texts[i] = QString();
  }
  for (const FileBlock& block : blocks.blocks()) {
    try {
      files.Append(block.fileName, block.lines);
    } catch (const std::exception& error) {
      ReportWriteError(QString::fromUtf8(error.what()), block.fileName);
    } catch (...) {
      ReportWriteError(QStringLiteral("unknown error"), block.fileName);
    }
  }
}

void TThLog::ReportWriteError(const QString& reason, const QString& fileName) {
  const QString errMsg = QStringLiteral("%1 [%2]").arg(reason, fileName);
  // Queued to the owner's thread: OnError is never emitted on the worker.
  QMetaObject::invokeMethod(this, [this, errMsg] { emit OnError(errMsg); }, Qt::QueuedConnection);
}

}  // namespace portiva
