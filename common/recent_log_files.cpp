/*
 * Keeps up to maxOpen_ log files open, most recently appended first. byName_ maps each name to its
 * list entry, and files_ keeps the order of use. An append to an unknown name closes the least
 * recently used file when the limit is reached.
 */
#include "common/recent_log_files.h"

#include <algorithm>

namespace portiva {

TRecentLogFiles::TRecentLogFiles(int maxOpen) : maxOpen_(std::max(maxOpen, 1)) {}

void TRecentLogFiles::Append(const QString& fileName, const QByteArray& block) {
  auto found = byName_.find(fileName);
  if (found != byName_.end()) {
    // splice moves the entry to the front without invalidating list iterators, so the iterator
    // stored in byName_ stays valid.
    files_.splice(files_.begin(), files_, found.value());
  } else {
    // The name is held before its append runs, so an append that throws still leaves the entry
    // counted.
    if (size() >= maxOpen_) {
      byName_.remove(files_.back().fileName);
      files_.pop_back();
    }
    files_.emplace_front().fileName = fileName;
    byName_.insert(fileName, files_.begin());
  }
  files_.front().file.Append(fileName, block);
}

void TRecentLogFiles::CloseAll() {
  byName_.clear();
  files_.clear();
}

}  // namespace portiva
