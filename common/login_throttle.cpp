/*
 * Keeps one entry per key in a map: recent failure times, running checks, counted attempts, the
 * number of blocks so far and when the current block ends. EntryOf prunes quiet keys and failures
 * older than the window before StartCheck, Finished or Abandoned touch an entry, while Admits only
 * reads an existing one. Each StartCheck that returns true must be followed by Finished or
 * Abandoned, or the running count never falls back and the key cannot be forgotten.
 */
#include "common/login_throttle.h"

#include <algorithm>

namespace portiva {

TLoginThrottle::Entry& TLoginThrottle::EntryOf(const QString& key, const QDateTime& now) {
  Forget(now);
  Entry& entry = entries_[key];
  while (!entry.failures.empty() && entry.failures.front().msecsTo(now) >= kFailureWindowMs) entry.failures.pop_front();
  entry.lastSeen = now;
  return entry;
}

bool TLoginThrottle::IsBlocked(const Entry& entry, const QDateTime& now) {
  return entry.blockedUntil.isValid() && now < entry.blockedUntil;
}

// Keys quiet for the longest block, with nothing running and no block in force, start afresh.
void TLoginThrottle::Forget(const QDateTime& now) {
  std::erase_if(entries_, [&now](const auto& item) {
    const Entry& entry = item.second;
    return entry.running == 0 && !IsBlocked(entry, now) && entry.lastSeen.msecsTo(now) >= kLongestBlockMs;
  });
}

bool TLoginThrottle::Admits(const QString& key, const QDateTime& now) {
  const auto it = entries_.find(key);
  // An unknown key is admitted without creating an entry, so connections that never fail leave
  // nothing behind.
  if (it == entries_.end() || !IsBlocked(it->second, now)) return true;
  ++it->second.attempts;
  it->second.lastSeen = now;
  return false;
}

bool TLoginThrottle::StartCheck(const QString& key, const QDateTime& now) {
  Entry& entry = EntryOf(key, now);
  // Running checks count as possible failures: 3 failures plus 2 running checks already reach 5,
  // so a sixth concurrent check is refused.
  if (IsBlocked(entry, now) || int(entry.failures.size()) + entry.running >= kMaxFailures) {
    ++entry.attempts;
    return false;
  }
  ++entry.running;
  return true;
}

std::optional<TLoginThrottle::Block> TLoginThrottle::Finished(const QString& key, const QDateTime& now,
                                                             bool accepted) {
  Entry& entry = EntryOf(key, now);
  // Clamped so a Finished without a matching StartCheck cannot drive the count below zero.
  entry.running = std::max(0, entry.running - 1);
  if (accepted) {
    // Kept while other checks still run, since their Finished needs the entry; the last one to
    // finish erases it.
    if (entry.running == 0) entries_.erase(key);
    return std::nullopt;
  }
  ++entry.attempts;
  entry.failures.push_back(now);
  if (int(entry.failures.size()) < kMaxFailures) return std::nullopt;
  // Doubles per earlier block: blocks 0, 1, 2, 3, 4 give 60, 120, 240, 480 and 960 s, the last
  // capped at 900 s. The shift is limited to 8.
  const qint64 duration = std::min(kFirstBlockMs << std::min(entry.blocks, 8), kLongestBlockMs);
  ++entry.blocks;
  // Emptied so the failures that caused this block do not count again; the next block needs five
  // new failures.
  entry.failures.clear();
  entry.blockedUntil = now.addMSecs(duration);
  return Block{entry.attempts, duration};
}

void TLoginThrottle::Abandoned(const QString& key, const QDateTime& now) {
  Entry& entry = EntryOf(key, now);
  entry.running = std::max(0, entry.running - 1);
}

}  // namespace portiva
