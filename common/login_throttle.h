#pragma once
// TLoginThrottle: limits how often one key (an address, or an address and a login) may try a login.
// Five failures within a minute close the key's next attempts for a minute, without a password
// check; each further such block lasts twice as long as the one before, up to 15 minutes. Checks
// still running count against the five. A success or 15 quiet minutes forget the key. Pure logic
// (the caller passes the time); not thread-safe, one per server.

#include <QDateTime>
#include <QString>

#include <deque>
#include <map>
#include <optional>

namespace portiva {

class TLoginThrottle {
 public:
  static constexpr int kMaxFailures = 5;
  static constexpr qint64 kFailureWindowMs = 60'000;
  static constexpr qint64 kFirstBlockMs = 60'000;
  static constexpr qint64 kLongestBlockMs = 15 * 60'000;

  // A block that has just begun: the attempts refused or failed since the key first failed
  // (this block's cause included), and how long its attempts are now refused.
  struct Block {
    int attempts = 0;
    qint64 durationMs = 0;
  };

  // A new connection under the key: false while the key is blocked (the refusal is counted).
  bool Admits(const QString& key, const QDateTime& now);
  // A login is to be checked: false (counted) when the key is blocked or its failures and
  // running checks reach the limit; true means a check runs, and Finished must follow.
  bool StartCheck(const QString& key, const QDateTime& now);
  // The end of a check begun with StartCheck; a block when this failure began one.
  std::optional<Block> Finished(const QString& key, const QDateTime& now, bool accepted);
  // The end of a check that reached no verdict (the checker was not there): counts neither way.
  void Abandoned(const QString& key, const QDateTime& now);

 private:
  struct Entry {
    std::deque<QDateTime> failures;  // within the last minute
    int running = 0;
    int attempts = 0;
    int blocks = 0;
    QDateTime blockedUntil;
    QDateTime lastSeen;
  };
  Entry& EntryOf(const QString& key, const QDateTime& now);
  static bool IsBlocked(const Entry& entry, const QDateTime& now);
  void Forget(const QDateTime& now);

  std::map<QString, Entry> entries_;
};

}  // namespace portiva
