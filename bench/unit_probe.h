#pragma once
// A unit's side of the load tools on plain POSIX sockets: ACKs matched to their send times, and a
// probe unit pinging every millisecond, whose ACK latency shows how long the receiver's event loop
// was held up. Test tooling only; each call on the thread that owns the socket.

#include <QByteArray>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <unordered_map>

#include "bench/receiver_process.h"
#include "tools/unitsim/latency_stats.h"
#include "tools/unitsim/unit_frames.h"

namespace portiva::bench {

using SteadyClock = std::chrono::steady_clock;
using SentTimes = std::unordered_map<quint32, SteadyClock::time_point>;

// Waits up to waitMs for one ACK; true when it answered a frame of sentAt (its latency is added).
inline bool TakeAnswer(int fd, int waitMs, SentTimes& sentAt, unitsim::TLatencyStats& stats) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return false;
  char bytes[512];
  const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
  if (got <= 0) return false;
  const auto it = sentAt.find(AnswerKey(QByteArrayView(bytes, got)));
  if (it == sentAt.end()) return false;
  stats.Add(std::chrono::duration<double, std::milli>(SteadyClock::now() - it->second).count());
  sentAt.erase(it);
  return true;
}

// Pings from one known unit every millisecond while `running` holds; the ACK latency of each.
inline unitsim::TLatencyStats PacedPings(quint16 port, const std::atomic<bool>& running, int* sent, int unit = 7) {
  unitsim::TLatencyStats stats;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in to = Loopback(port);
  SentTimes sentAt;
  quint16 frameId = 0;
  auto nextSend = SteadyClock::now();
  while (running || (!sentAt.empty() && SteadyClock::now() < nextSend + std::chrono::seconds(2))) {
    if (running && SteadyClock::now() >= nextSend) {
      ++frameId;
      const QByteArray ping = unitsim::SealFrame(unitsim::PingFrame(unit, frameId), {});
      sentAt[Key(unit, frameId)] = SteadyClock::now();
      ::sendto(fd, ping.constData(), size_t(ping.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      ++*sent;
      nextSend += std::chrono::milliseconds(1);
    }
    TakeAnswer(fd, 1, sentAt, stats);
  }
  ::close(fd);
  return stats;
}

}  // namespace portiva::bench
