/*
 * Keys queues by case-folded name, in a sorted map. The map order fixes the round-robin order, and
 * lastServed_ remembers the position. A queue exists only while it holds messages.
 */
#include "common/srv_send_buffer.h"

namespace portiva {

void TSrvSendBuffer::Append(const QString& name, std::unique_ptr<TPMemoryStream> message) {
  Queue& queue = queues_[name.toCaseFolded()];
  // A queue only just created by operator[] is empty, so the spelling from its first append is
  // kept.
  if (queue.messages.empty()) queue.name = name;
  queue.messages.push_back(std::move(message));
}

TPMemoryStream* TSrvSendBuffer::Head(const QString& name) const {
  const auto it = queues_.find(name.toCaseFolded());
  // front() is valid because queues with no messages are erased.
  return it == queues_.end() ? nullptr : it->second.messages.front().get();
}

bool TSrvSendBuffer::AckHead(const QString& name, QByteArrayView crc) {
  const auto it = queues_.find(name.toCaseFolded());
  // Only the oldest message can be acknowledged. A crc matching a later message returns false.
  if (it == queues_.end() || !it->second.messages.front()->EndsWith4(crc)) return false;
  it->second.messages.pop_front();
  if (it->second.messages.empty()) queues_.erase(it);
  return true;
}

std::optional<QString> TSrvSendBuffer::ChooseNext(const std::function<bool(const QString& name)>& eligible) {
  // upper_bound finds the name after the last one served, even when that queue has since been
  // erased. Example: with keys a, b, c and b served last, the loop examines c, a, then b.
  auto it = queues_.upper_bound(lastServed_);
  for (size_t examined = 0; examined < queues_.size(); ++examined, ++it) {
    if (it == queues_.end()) it = queues_.begin();
    if (eligible(it->second.name)) {
      lastServed_ = it->first;
      return it->second.name;
    }
  }
  return std::nullopt;
}

int TSrvSendBuffer::Items(const QString& name) const {
  const auto it = queues_.find(name.toCaseFolded());
  return it == queues_.end() ? 0 : int(it->second.messages.size());
}

QString TSrvSendBuffer::Listing() const {
  QString text;
  for (const auto& entry : queues_) {
    // Listed in the map's case-folded order, each name shown as first queued.
    text += QStringLiteral("%1 = %2 items\r\n").arg(entry.second.name).arg(entry.second.messages.size());
  }
  return text;
}

}  // namespace portiva
