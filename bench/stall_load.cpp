// Load tool for the main thread's stalls: starts the real receiver on scratch data folders and
// measures unit ACK latency (1) during a storm of first events from thousands of new units, headless
// and in window mode with event sounds on (each first event plays a sound), and (2) on the panel
// port while a burst of wrong viewer logins arrives, beside the same pings without the burst.
//
//   stall_load [--units N] [--logins N] [--rounds N] [--receiver PATH]
// The storm runs `rounds` times in each mode, the modes taking turns; the ratios compare the
// median p99 of each mode, since one scheduler hiccup on a shared machine sets a single run's p99.
// Window mode runs on the offscreen platform; the sounds go wherever the machine's audio goes.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/free_port.h"
#include "bench/receiver_process.h"
#include "bench/unit_probe.h"
#include "common/file_utils.h"
#include "common/msg_creator.h"
#include "common/unit_id_codec.h"
#include "receiver/viewer_service/viewer_users.h"
#include "tools/unitsim/latency_stats.h"
#include "tools/unitsim/unit_frames.h"

namespace {

using portiva::bench::AnswerKey;
using portiva::bench::FreePort;
using portiva::bench::Key;
using portiva::bench::Loopback;
using Receiver = portiva::bench::ReceiverProcess;

using portiva::unitsim::TLatencyStats;
using portiva::bench::PacedPings;
using portiva::bench::SentTimes;
using portiva::bench::SteadyClock;
using portiva::bench::TakeAnswer;

struct Options {
  int units = 5000;
  int logins = 1000;
  int rounds = 3;
  QString receiver;
};

// First events from units 1..units over UDP, `window` in flight at a time, until every one is
// answered or a minute has passed; the ACK latency of each.
TLatencyStats EventStorm(quint16 port, int units, int window, int* answered) {
  TLatencyStats stats;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  int buffer = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  const sockaddr_in to = Loopback(port);
  SentTimes sentAt;
  const QDateTime now = QDateTime::currentDateTime();
  int next = 1;
  *answered = 0;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
  while (*answered < units && SteadyClock::now() < deadline) {
    while (next <= units && int(sentAt.size()) < window) {
      const quint16 frameId = quint16(0x100 + next % 0x1000);
      const QByteArray event = portiva::unitsim::SealFrame(
          portiva::unitsim::CidEventFrame(next, frameId, now, "1234", {'1', "130", "01", "003"}), {});
      sentAt[Key(next, frameId)] = SteadyClock::now();
      ::sendto(fd, event.constData(), size_t(event.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      ++next;
    }
    if (TakeAnswer(fd, 100, sentAt, stats)) ++*answered;
  }
  ::close(fd);
  return stats;
}

// Opens `count` connections to the viewer port at once, sends a wrong login on each as soon as it
// is connected, and keeps them open until every one has sent or a few seconds have passed.
void WrongLogins(quint16 port, int count) {
  const QByteArray wrong = portiva::TMsgCreator("Viewer1", "operator", "guess").RegistrationMessage();
  std::vector<int> fds;
  const sockaddr_in to = Loopback(port);
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    fds.push_back(fd);
  }
  std::vector<bool> sent(fds.size(), false);
  size_t done = 0;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (done < fds.size() && SteadyClock::now() < deadline) {
    std::vector<pollfd> polled;
    std::vector<size_t> which;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (sent[i]) continue;
      polled.push_back({fds[i], POLLOUT, 0});
      which.push_back(i);
    }
    if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
    for (size_t j = 0; j < polled.size(); ++j) {
      if (polled[j].revents == 0) continue;
      ::send(fds[which[j]], wrong.constData(), size_t(wrong.size()), MSG_NOSIGNAL);
      sent[which[j]] = true;
      ++done;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int fd : fds) ::close(fd);
}

void PrintRow(const char* what, TLatencyStats& stats, int answered, int sent) {
  std::printf("%-52s answered %d/%d   ACK ms %s\n", what, answered, sent, qPrintable(stats.Summary()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options options;
  options.receiver = QCoreApplication::applicationDirPath() + QStringLiteral("/portiva");
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
    if (args[i] == QLatin1String("--units")) options.units = next().toInt();
    else if (args[i] == QLatin1String("--logins")) options.logins = next().toInt();
    else if (args[i] == QLatin1String("--rounds")) options.rounds = qMax(1, next().toInt());
    else if (args[i] == QLatin1String("--receiver")) options.receiver = next();
    else {
      std::printf("usage: stall_load [--units N] [--logins N] [--rounds N] [--receiver PATH]\n");
      return 2;
    }
  }

  // (1) A storm of first events, each one a new unit and an important line with its sound: headless,
  // in window mode with sounds on, and in window mode without sounds (what the window alone costs).
  constexpr int kWindow = 32;
  struct Mode {
    const char* name;
    bool window;
    bool sounds;
  };
  const Mode modes[] = {{"headless", false, true}, {"window, sounds on", true, true}, {"window, sounds off", true, false}};
  std::vector<double> p99[3];
  for (int round = 0; round < options.rounds; ++round) {
    for (int m = 0; m < 3; ++m) {
      const quint16 port = FreePort();
      Receiver receiver(options.receiver, modes[m].window, "[ViewerSettings]\nWebViewerPort=0\nViewerListenPort=0\n", port,
                        {}, modes[m].sounds);
      int answered = 0;
      TLatencyStats stats = EventStorm(port, options.units, kWindow, &answered);
      p99[m].push_back(stats.Percentile(99));
      const QString what = QStringLiteral("%1 first events, %2, %3 in flight")
                               .arg(options.units)
                               .arg(QLatin1String(modes[m].name))
                               .arg(kWindow);
      PrintRow(qPrintable(what), stats, answered, options.units);
    }
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const double headless = median(p99[0]);
  if (headless > 0) {
    std::printf("median ACK p99 over %d rounds: headless %.3f ms, window with sounds %.3f ms (%.2f x, goal <= 2), "
                "window without sounds %.3f ms (%.2f x)\n\n",
                options.rounds, headless, median(p99[1]), median(p99[1]) / headless, median(p99[2]),
                median(p99[2]) / headless);
  }

  // (2) Pings at 1,000/s on the panel port, alone and during a burst of wrong viewer logins.
  const quint16 port = FreePort();
  const quint16 viewerPort = FreePort();
  Receiver receiver(options.receiver, false,
                    "[ViewerSettings]\nWebViewerPort=0\nUseViewerAuth=1\nViewerListenPort=" +
                        QByteArray::number(viewerPort) + "\n",
                    port,
                    [](const QString& dir) {
                      portiva::TViewerUsers users;
                      users.Add(QStringLiteral("operator"), QStringLiteral("n1ghtShift"));
                      users.Save(portiva::TViewerUsers::FileName(dir));
                    });
  for (const bool burst : {false, true}) {
    std::atomic<bool> running{true};
    TLatencyStats stats;
    int sent = 0;
    std::thread pings([&] { stats = PacedPings(port, running, &sent); });
    if (burst) {
      WrongLogins(viewerPort, options.logins);
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    running = false;
    pings.join();
    const QString what = burst ? QStringLiteral("pings 1,000/s, %1 wrong logins at once").arg(options.logins)
                               : QStringLiteral("pings 1,000/s, no logins (baseline)");
    PrintRow(qPrintable(what), stats, int(stats.Count()), sent);
  }
  const QByteArray log = receiver.Log();
  std::printf("passwords checked: %lld; blocks logged: %lld (goal: panel ACK p99 < 10 ms during the burst)\n",
              log.count("Wrong password or user"), log.count("Too many failed logins"));
  return 0;
}
