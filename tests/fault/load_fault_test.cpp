// A thousand units connecting over TCP at the same moment: no connection is refused or left
// waiting, and every unit's ping is answered with its own ACK. The units run on a thread of their
// own with plain sockets, so the receiver's event loop does nothing for them.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include "tests/fault/load_fixture.h"

namespace portiva {
namespace {

// Both ends of each connection are in this process, so the test needs 2 × 1000 + 256 = 2256 open
// files; it skips below that.
constexpr int kUnits = 1000;
// Bounds the client loop only; the event loop's 40 s timer sits above it, so the units normally
// finish first.
constexpr auto kClientDeadline = std::chrono::seconds(25);

using SteadyClock = std::chrono::steady_clock;

// Each unit moves from kConnecting to kWaitingAnswer (ping sent) to kAnswered. Any error, or the
// deadline, ends it in kFailed with the reason in failure.
struct UnitClient {
  int fd = -1;
  int unit = 0;
  quint16 frameId = 0;
  enum State { kConnecting, kWaitingAnswer, kAnswered, kFailed } state = kConnecting;
  QByteArray received;
  QByteArray answer;
  std::string failure;
  SteadyClock::time_point sentAt;
  double latencyMs = 0;
};

// Opens every connection before any answer is read and keeps them all open until the end.
void RunUnits(quint16 port, std::vector<UnitClient>& clients) {
  const auto started = SteadyClock::now();
  for (int i = 0; i < int(clients.size()); ++i) {
    UnitClient& client = clients[i];
    client.unit = i + 1;
    // A distinct frame id per unit (0x4000 to 0x43E7 for 1000 units), so an ACK can only match the
    // unit that sent the ping.
    client.frameId = quint16(0x4000 + i);
    client.fd = test::posix::StartConnect(port);
    if (client.fd < 0) {
      client.state = UnitClient::kFailed;
      client.failure = std::string("connect: ") + std::strerror(errno);
    }
  }
  // polled and owners are parallel arrays rebuilt every round: owners[i] is the client whose
  // socket sits in polled[i].
  std::vector<pollfd> polled;
  std::vector<UnitClient*> owners;
  while (SteadyClock::now() - started < kClientDeadline) {
    polled.clear();
    owners.clear();
    for (UnitClient& client : clients) {
      if (client.state != UnitClient::kConnecting && client.state != UnitClient::kWaitingAnswer) continue;
      // A non-blocking connect completes when the socket turns writable; after that only
      // readability matters.
      polled.push_back({client.fd, short(client.state == UnitClient::kConnecting ? POLLOUT : POLLIN), 0});
      owners.push_back(&client);
    }
    // Every unit is answered or failed, so the loop ends before the deadline.
    if (polled.empty()) break;
    // The 100 ms timeout means the deadline is rechecked at least that often; a timeout or a poll
    // error just starts another round.
    if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
    for (size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      UnitClient& client = *owners[i];
      if (client.state == UnitClient::kConnecting) {
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
          client.state = UnitClient::kFailed;
          client.failure = std::string("connect: ") + std::strerror(error);
          continue;
        }
        const QByteArray ping = test::UnitPing(client.unit, client.frameId);
        // The time is taken before send, so the latency includes the send itself.
        client.sentAt = SteadyClock::now();
        // MSG_NOSIGNAL turns a peer that has gone into an error instead of SIGPIPE; a partial send
        // also counts as failure.
        if (::send(client.fd, ping.constData(), ping.size(), MSG_NOSIGNAL) != ping.size()) {
          client.state = UnitClient::kFailed;
          client.failure = std::string("send: ") + std::strerror(errno);
          continue;
        }
        client.state = UnitClient::kWaitingAnswer;
      } else {
        char bytes[512];
        const ssize_t got = ::recv(client.fd, bytes, sizeof bytes, 0);
        if (got <= 0) {
          // A readiness report with nothing to read leaves the unit waiting.
          if (got < 0 && errno == EAGAIN) continue;
          client.state = UnitClient::kFailed;
          client.failure = got == 0 ? "closed by the receiver" : std::string("recv: ") + std::strerror(errno);
          continue;
        }
        client.received.append(bytes, got);
        // The ACK comes first; the device-information request a first TCP ping brings may follow.
        if (client.received.size() >= 15) {
          // Latency is measured when the fifteenth byte arrives; any bytes after it are ignored.
          client.answer = client.received.first(15);
          client.latencyMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - client.sentAt).count();
          client.state = UnitClient::kAnswered;
        }
      }
    }
  }
  // Units still unfinished after the deadline get a reason that says which stage they were stuck
  // in.
  for (UnitClient& client : clients) {
    if (client.state == UnitClient::kConnecting || client.state == UnitClient::kWaitingAnswer) {
      client.failure = client.state == UnitClient::kConnecting ? "still connecting" : "no answer";
      client.state = UnitClient::kFailed;
    }
  }
  // Sockets whose connect could not start hold -1 and are skipped.
  for (UnitClient& client : clients) {
    if (client.fd >= 0) ::close(client.fd);
  }
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

class LoadFaultTest : public test::FaultReceiverTest {};

TEST_F(LoadFaultTest, AThousandConcurrentUnitConnectionsAreAllAcceptedAndAnswered) {
  // Both ends of every connection live in this process, plus the receiver's own files and sockets.
  const rlim_t needed = 2 * kUnits + 256;
  // A hard limit that is too low skips the test rather than letting connects fail.
  const rlim_t limit = test::posix::RaiseOpenFileLimit();
  if (limit < needed) {
    GTEST_SKIP() << "needs " << needed << " open files; the hard limit allows only " << limit;
  }
  ASSERT_TRUE(StartReceiver());

  // Written only by the units thread; read here after join, which makes its writes visible.
  std::vector<UnitClient> clients(kUnits);
  std::atomic<bool> finished{false};
  const auto started = SteadyClock::now();
  // The receiver runs on a real event loop, as under exec(), until the units are done.
  QEventLoop loop;
  QTimer::singleShot(40'000, &loop, &QEventLoop::quit);
  std::thread units([&] {
    RunUnits(PanelPort(), clients);
    finished = true;
    // A queued call makes quit run on this thread's event loop, not on the units thread.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The main thread serves the receiver's sockets while the units run.
  loop.exec();
  units.join();
  ASSERT_TRUE(finished);
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();

  // Failures are grouped by reason, so a thousand identical errors give one message with a count.
  std::map<std::string, int> failures;
  int wrongAnswers = 0;
  std::vector<double> latencies;
  for (const UnitClient& client : clients) {
    if (client.state == UnitClient::kFailed) {
      ++failures[client.failure];
      continue;
    }
    latencies.push_back(client.latencyMs);
    if (client.answer != test::ExpectedAck(client.unit, client.frameId)) {
      // Only the first mismatch is printed in hex; the rest are counted.
      if (wrongAnswers++ == 0) {
        ADD_FAILURE() << "unit " << client.unit << " got " << test::HexText(client.answer) << ", expected "
                      << test::HexText(test::ExpectedAck(client.unit, client.frameId));
      }
    }
  }
  for (const auto& [why, count] : failures) ADD_FAILURE() << count << " connections: " << why;
  EXPECT_EQ(wrongAnswers, 0);
  // Every unit must have come through without failing.
  EXPECT_EQ(int(latencies.size()), kUnits);

  // The rate divides by the whole run time, thread start and loop exit included.
  const QString figures = QStringLiteral("%1 connections answered in %2 s (%3/s); ping to ACK p50 %4 ms, p99 %5 ms, max %6 ms")
                              .arg(latencies.size())
                              .arg(seconds, 0, 'f', 2)
                              .arg(double(latencies.size()) / seconds, 0, 'f', 0)
                              .arg(Percentile(latencies, 0.5), 0, 'f', 1)
                              .arg(Percentile(latencies, 0.99), 0, 'f', 1)
                              .arg(Percentile(latencies, 1.0), 0, 'f', 1);
  std::cout << figures.toStdString() << std::endl;
}

}  // namespace
}  // namespace portiva
