#pragma once
// TSrvSendBuffer: the link server's outgoing messages, one first-in first-out queue per client name
// (names compare without regard to case), and the round-robin choice of the next client to serve.
// Not thread-safe; owned by the server, which owns the messages through it.

#include <QByteArrayView>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/memory_stream.h"

namespace portiva {

class TSrvSendBuffer {
 public:
  void Append(const QString& name, std::unique_ptr<TPMemoryStream> message);
  // The oldest message queued for the name; null when none.
  TPMemoryStream* Head(const QString& name) const;
  // Frees the head when its last 4 bytes equal crc (a name left without messages leaves the
  // buffer); answers whether it did.
  bool AckHead(const QString& name, QByteArrayView crc);

  // Examines at most Count() names, in a fixed order starting after the name served last and
  // wrapping; the first that `eligible` accepts becomes the name served last and is returned.
  std::optional<QString> ChooseNext(const std::function<bool(const QString& name)>& eligible);

  int Count() const { return int(queues_.size()); }  // names with messages
  int Items(const QString& name) const;
  // "<name> = <n> items\r\n" per name with messages.
  QString Listing() const;

 private:
  struct Queue {
    QString name;  // as first queued
    std::deque<std::unique_ptr<TPMemoryStream>> messages;
  };
  std::map<QString, Queue> queues_;  // by case-folded name: the order of the round robin
  QString lastServed_;               // case-folded
};

}  // namespace portiva
