#include "common/th_log.h"

#include <QByteArray>
#include <QMetaObject>
#include <algorithm>
#include <exception>

#include "common/clock.h"
#include "common/file_utils.h"

namespace portiva {

namespace {

constexpr int kFirstCapacity = 1000;
constexpr int kSmallStep = 1000;
constexpr int kLargeStep = 5000;
constexpr int kLargeFrom = 10'000;
constexpr int kShrinkAbove = 49'999;
constexpr int kShrinkTo = 20'000;
// Entries taken per step: enough for few opens per file, small enough not to hold the lock long.
constexpr int kTakeAtOnce = 4096;

// The lines of one file within a step, in the order they were queued.
struct FileBlock {
  QString fileName;
  QByteArray lines;
};

FileBlock& BlockFor(std::vector<FileBlock>& blocks, const QString& fileName) {
  auto found = std::find_if(blocks.rbegin(), blocks.rend(),
                            [&](const FileBlock& block) { return block.fileName == fileName; });
  if (found != blocks.rend()) return *found;
  blocks.push_back({fileName, {}});
  return blocks.back();
}

}  // namespace

TThLog::TThLog(const QString& dailyFolder, const Clock& clock, QObject* parent)
    : QObject(parent), dailyFolder_(dailyFolder), clock_(clock) {
  capacity_ = kFirstCapacity;
  fileNames_.resize(capacity_);
  texts_.resize(capacity_);
  worker_ = std::thread([this] { Run(); });
}

TThLog::~TThLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    paused_ = false;
  }
  wake_.notify_all();
  worker_.join();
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
  std::vector<Taken> taken;
  taken.reserve(kTakeAtOnce);
  while (TakeEntries(taken)) {
    WriteEntries(taken);
    // Only now are the lines on disk (or lost with an error): the close may go on.
    pending_.fetch_sub(static_cast<int>(taken.size()), std::memory_order_release);
    taken.clear();
  }
}

bool TThLog::TakeEntries(std::vector<Taken>& taken) {
  std::unique_lock lock(mutex_);
  while (paused_ || readIndex_ >= count_) {
    if (stopping_ && !paused_) return false;
    // A producer that sees this flag wakes the worker; it is cleared by that producer.
    workerWaiting_ = true;
    wake_.wait(lock);
  }
  workerWaiting_ = false;
  const int end = std::min(count_, readIndex_ + kTakeAtOnce);
  for (; readIndex_ < end; ++readIndex_) {
    taken.push_back({std::move(fileNames_[readIndex_]), std::move(texts_[readIndex_])});
  }
  if (readIndex_ == count_) {
    readIndex_ = 0;
    count_ = 0;
    if (capacity_ > kShrinkAbove) {
      capacity_ = kShrinkTo;
      fileNames_.resize(capacity_);
      texts_.resize(capacity_);
      fileNames_.shrink_to_fit();
      texts_.shrink_to_fit();
    }
  }
  return true;
}

void TThLog::WriteEntries(std::vector<Taken>& taken) {
  std::vector<FileBlock> blocks;
  for (Taken& entry : taken) {
    QByteArray& lines = BlockFor(blocks, entry.fileName).lines;
    lines += entry.text.toUtf8();
    lines += "\r\n";
  }
  for (const FileBlock& block : blocks) {
    try {
      AppendBlock(block.fileName, block.lines);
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
