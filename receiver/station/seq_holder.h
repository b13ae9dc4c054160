#pragma once
// Sequence numbers of SIA DC-09 messages, one counter per account: TSeqHolder and the map of them.
// Main thread only; owned by the protocol object, so every new protocol object starts afresh.

#include <QString>

#include <map>

namespace portiva {

class TSeqHolder {
 public:
  // 1 at first, so the first number taken is 2; after 9999 comes 1.
  int Next() {
    if (++counter_ > 9999) counter_ = 1;
    return counter_;
  }

 private:
  quint16 counter_ = 1;
};

class TSeqHolderArray {
 public:
  // Accounts compare exactly; an account seen for the first time gets a new holder.
  int Next(const QString& account) { return holders_[account].Next(); }

 private:
  std::map<QString, TSeqHolder> holders_;
};

}  // namespace portiva
