// Load tool for the path from unit to monitoring station, end to end:
//  (1) station delivery with MsgInvToMonitSoft 0 (Contact ID lines and SIA DC-09 messages, without
//      and with the event journal) against a bare TCP ping-pong (one line out, one byte back) in
//      the same run, both against the same acknowledging station thread;
//  (2) a regional power cut: the real receiver (journal on, pacing 0, an acknowledging station)
//      gets one Contact ID event from each of 65,535 units within 10 s (UDP, 1,000 of them over
//      TCP): every event acknowledged to its unit (ACK latency), every event delivered to the
//      station and none lost, the time until the last delivery; headless, then with the window on
//      the offscreen platform and sounds on, while a probe unit pings every millisecond (its worst
//      ACK is the event loop's worst stall);
//  (3) memory: the receiver's RSS holding 65,535 units and 1,000,000 pending events.
//
//   storm_load [--units N] [--tcp N] [--seconds S] [--events N] [--only delivery|storm|memory]
//              [--mode headless|window] [--receiver PATH]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "bench/free_port.h"
#include "bench/receiver_process.h"
#include "bench/unit_probe.h"
#include "common/clock.h"
#include "common/local_time.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/station/event_journal.h"
#include "receiver/station/ms_station_link.h"
#include "tools/stationsim/station_decode.h"
#include "tools/unitsim/latency_stats.h"
#include "tools/unitsim/unit_frames.h"

namespace {

using namespace portiva;
using bench::Loopback;
using bench::SteadyClock;

struct Options {
  int units = 65535;
  int tcp = 1000;
  int seconds = 10;
  int events = 1'000'000;
  QString only;
  QString mode;  // the storm's: headless, window or (empty) both
  QString receiver;
};

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// A monitoring station on its own thread with plain sockets: takes one connection at a time and
// answers every Contact ID line with ACK, or every SIA DC-09 frame with its ACK frame, at once.
// Counts the events by account (4 hexadecimal digits), so resends and lost events show.
class AckingStation {
 public:
  enum class Protocol { Cid, Sia };

  explicit AckingStation(Protocol protocol) : protocol_(protocol), seen_(65536) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~AckingStation() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  quint16 Port() const { return port_; }
  int Lines() const { return lines_; }        // events received, resends included
  int Distinct() const { return distinct_; }  // different accounts among them
  SteadyClock::time_point LastNew() const { return SteadyClock::time_point(SteadyClock::duration(lastNew_.load())); }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      Serve(fd);
      ::close(fd);
    }
  }
  void Serve(int fd) {
    QByteArray buffer;
    char bytes[65536];
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
      if (got <= 0) return;
      buffer.append(bytes, got);
      QByteArray answers;
      if (protocol_ == Protocol::Cid) {
        for (const QByteArray& line : stationsim::TakeCidLines(buffer)) {
          const stationsim::TCidLine cid = stationsim::DecodeCidLine(line);
          if (!cid.heartbeat) Count(cid.account);
          answers += '\x06';
        }
      } else {
        for (const QByteArray& frame : stationsim::TakeSiaFrames(buffer)) {
          const stationsim::TSiaMessage message = stationsim::DecodeSiaFrame(frame);
          if (message.id != QLatin1String("NULL")) Count(message.account);
          answers += stationsim::SiaAnswer(message, true);
        }
      }
      if (!answers.isEmpty() && ::send(fd, answers.constData(), size_t(answers.size()), MSG_NOSIGNAL) < 0) return;
    }
  }
  void Count(const QString& account) {
    ++lines_;
    bool ok = false;
    const int n = account.right(4).toInt(&ok, 16);
    if (!ok || seen_[size_t(n)]) return;
    seen_[size_t(n)] = 1;
    ++distinct_;
    lastNew_ = SteadyClock::now().time_since_epoch().count();
  }

  const Protocol protocol_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<char> seen_;  // station thread only
  std::atomic<int> lines_{0};
  std::atomic<int> distinct_{0};
  std::atomic<SteadyClock::rep> lastNew_{0};
};

// ---- (1) Station delivery against a bare ping-pong ----

// Runs the event loop until done() holds (looked at every millisecond) or ms have passed.
void RunLoopUntil(const std::function<bool()>& done, int ms) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  look.start(1);
  if (!done()) loop.exec();
}

// One Contact ID line out, one byte back, from a blocking socket: the most a link that waits for
// each acknowledgement can do on this machine.
double PingPongPerSecond(int count) {
  AckingStation station(AckingStation::Protocol::Cid);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = Loopback(station.Port());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return 0;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const QByteArray line = "5077 181234E13001015\x14";
  char answer = 0;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < count; ++i) {
    if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) < 0 || ::recv(fd, &answer, 1, 0) != 1) break;
  }
  const double perSecond = count / (double(timer.nsecsElapsed()) / 1e9);
  ::close(fd);
  return perSecond;
}

// The receiver's station link (default timings, MsgInvToMonitSoft 0) draining `count` events
// handed over at once; events per second until the last acknowledgement, from the moment the
// hand-over is on disk (at once without the journal).
double LinkDeliveryPerSecond(AckingStation::Protocol protocol, bool journalOn, int count) {
  AckingStation station(protocol);
  QTemporaryDir dir;
  ResetSettings();
  TSettings& settings = GetSettings();
  settings.ReceiverNumber = 7;
  settings.LineNumber = 7;
  settings.CTFlood_VantorAccountID = QStringLiteral("9999");  // the account of SIA's NULL messages
  settings.MsConnectionType = TMsCommunicationTypeEnum::IP;
  settings.MsIpAddress = QStringLiteral("127.0.0.1");
  settings.MsPort = station.Port();
  settings.MsProtocol = protocol == AckingStation::Protocol::Cid ? TMsProtcolEnum::AdemcoCid : TMsProtcolEnum::SiaIp2013;
  settings.MsgInvToMonitSoft = 0;
  settings.PingInvToMonitSoft = 0;
  TSystemClock clock;
  TNoEventSounds sounds;
  double perSecond = 0;
  {
    TReceiverLog log(dir.path() + QLatin1Char('/'), clock, sounds, nullptr);
    TEventJournal journal(dir.filePath(QStringLiteral("Events.db")), clock);
    TMsStationLink link(settings, log, sounds, clock);
    if (journalOn) {
      journal.Open();
      link.AttachJournal(journal);
    }
    link.ApplySettings();
    RunLoopUntil([&] { return link.MsLinkUp() && link.PendingCount() == 0; }, 5000);
    for (int i = 0; i < count; ++i) {
      const QString account = QString::asprintf("%.4X", i % 65536);
      auto event = std::make_unique<TMsCidEvent>(
          7, account, 7, TCidEventRecord{clock.now(), account, QStringLiteral("E301"), QStringLiteral("00"),
                                         QStringLiteral("001")});
      event->Unit = i % 65536;
      link.SendToMs(std::move(event));
    }
    // With the journal, the hand-over's own group (every row, one disk sync) is the units' side:
    // the clock starts once it is on disk, and only the lines after that count.
    bool handedOver = false;
    link.AfterDurable([&] { handedOver = true; });
    RunLoopUntil([&] { return handedOver; }, 60'000);
    const int linesBefore = station.Lines();
    QElapsedTimer timer;
    timer.start();
    RunLoopUntil([&] { return station.Distinct() >= std::min(count, 65536); }, 120'000);
    perSecond = (station.Lines() - linesBefore) / (double(timer.nsecsElapsed()) / 1e9);
    log.WaitUntilWritten();
  }
  ResetSettings();
  return perSecond;
}

void RunDelivery(int rounds) {
  constexpr int kEvents = 10'000;
  std::printf("=== station delivery, MsgInvToMonitSoft 0, %d events handed over at once (median of %d rounds)\n",
              kEvents, rounds);
  struct Row {
    const char* name;
    AckingStation::Protocol protocol;
    bool journal;
    std::vector<double> ratios;
    std::vector<double> rates;
  };
  Row rows[] = {{"Contact ID lines", AckingStation::Protocol::Cid, false, {}, {}},
                {"Contact ID lines, journal on", AckingStation::Protocol::Cid, true, {}, {}},
                {"SIA DC-09 messages", AckingStation::Protocol::Sia, false, {}, {}},
                {"SIA DC-09 messages, journal on", AckingStation::Protocol::Sia, true, {}, {}}};
  std::vector<double> baselines;
  for (int round = 0; round < rounds; ++round) {
    for (Row& row : rows) {
      // The baseline right before each figure: the machine's load moves between them.
      const double baseline = PingPongPerSecond(kEvents);
      const double rate = LinkDeliveryPerSecond(row.protocol, row.journal, kEvents);
      baselines.push_back(baseline);
      row.rates.push_back(rate);
      row.ratios.push_back(rate / baseline);
    }
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  std::printf("%-34s %10.0f /s\n", "bare TCP ping-pong", median(baselines));
  for (Row& row : rows) {
    std::printf("%-34s %10.0f /s   %5.1f %% of the ping-pong (goal >= 50 %%)\n", row.name, median(row.rates),
                100 * median(row.ratios));
  }
  std::fflush(stdout);
}

// ---- (2) The storm ----

struct StormUnit {
  SteadyClock::time_point sentAt{};
  int fd = -1;  // TCP connection; -1: UDP
  bool acked = false;
};

struct StormResult {
  int acked = 0;
  int resends = 0;
  int tcpConnected = 0;
  double sendSeconds = 0;
  double lastAckSeconds = 0;
  unitsim::TLatencyStats ack;
};

// Units 1..units each send one Contact ID event (AC loss), spread evenly over `seconds`; every
// (units / tcp)-th unit over a TCP connection of its own made beforehand, the others over UDP. An
// event without ACK after 5 s is sent again, as a unit would. Runs until every event is
// acknowledged or two minutes have passed.
// `firstAcked` turns true when unit 1's event has its ACK.
StormResult RunStorm(quint16 port, int units, int tcp, int seconds, SteadyClock::time_point& start,
                     std::atomic<bool>& firstAcked) {
  StormResult result;
  std::vector<StormUnit> unit(size_t(units) + 1);
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int buffer = 8 << 20;
  ::setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  ::setsockopt(udp, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  const sockaddr_in to = Loopback(port);

  std::vector<pollfd> polled{{udp, POLLIN, 0}};
  std::vector<int> unitOfPolled{0};
  std::vector<QByteArray> tcpBuffers(1);
  const int every = tcp > 0 ? std::max(1, units / tcp) : 0;
  for (int u = every; tcp > 0 && u <= units && int(polled.size()) <= tcp; u += every) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd);
      continue;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    unit[size_t(u)].fd = fd;
    polled.push_back({fd, POLLIN, 0});
    unitOfPolled.push_back(u);
    tcpBuffers.emplace_back();
    ++result.tcpConnected;
  }

  const QDateTime now = QDateTime::currentDateTime();
  const auto frameOf = [&](int u) {
    const QByteArray account = QByteArray::number(u, 16).toUpper().rightJustified(4, '0');
    return unitsim::SealFrame(unitsim::CidEventFrame(u, 1, now, account, {'1', "301", "00", "001"}), {});
  };
  const auto send = [&](int u) {
    const QByteArray frame = frameOf(u);
    StormUnit& s = unit[size_t(u)];
    const ssize_t n = s.fd >= 0 ? ::send(s.fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL)
                                : ::sendto(udp, frame.constData(), size_t(frame.size()), 0,
                                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n == frame.size();
  };
  const auto take = [&](QByteArrayView answer) {
    if (answer.size() < 8 || answer[0] != '\x01') return;
    const int u = int(bench::AnswerKey(answer) >> 16);
    if (u < 1 || u > units || unit[size_t(u)].acked || unit[size_t(u)].sentAt == SteadyClock::time_point{}) return;
    unit[size_t(u)].acked = true;
    if (u == 1) firstAcked = true;
    ++result.acked;
    result.ack.Add(std::chrono::duration<double, std::milli>(SteadyClock::now() - unit[size_t(u)].sentAt).count());
    result.lastAckSeconds = SecondsSince(start);
  };

  start = SteadyClock::now();
  const auto spacing = std::chrono::duration<double>(double(seconds) / units);
  std::deque<std::pair<SteadyClock::time_point, int>> resendQueue;
  int next = 1;
  char bytes[65536];
  while (result.acked < units && SecondsSince(start) < 120) {
    const auto now2 = SteadyClock::now();
    while (next <= units && now2 >= start + std::chrono::duration_cast<SteadyClock::duration>(spacing * (next - 1))) {
      if (!send(next)) break;  // the socket's buffer is full: again on the next round
      unit[size_t(next)].sentAt = SteadyClock::now();
      resendQueue.emplace_back(unit[size_t(next)].sentAt + std::chrono::seconds(5), next);
      ++next;
    }
    if (next > units) result.sendSeconds = result.sendSeconds > 0 ? result.sendSeconds : SecondsSince(start);
    while (!resendQueue.empty() && resendQueue.front().first <= now2) {
      const int u = resendQueue.front().second;
      resendQueue.pop_front();
      if (unit[size_t(u)].acked) continue;
      if (send(u)) ++result.resends;
      resendQueue.emplace_back(now2 + std::chrono::seconds(5), u);
    }
    if (::poll(polled.data(), polled.size(), 1) <= 0) continue;
    if (polled[0].revents & POLLIN) {
      ssize_t got;
      while ((got = ::recv(udp, bytes, sizeof bytes, 0)) > 0) take(QByteArrayView(bytes, got));
    }
    for (size_t i = 1; i < polled.size(); ++i) {
      if (!(polled[i].revents & POLLIN)) continue;
      const ssize_t got = ::recv(polled[i].fd, bytes, sizeof bytes, 0);
      if (got <= 0) continue;
      tcpBuffers[i].append(bytes, got);
      for (const QByteArray& frame : unitsim::TakeReceiverFrames(tcpBuffers[i])) take(frame);
    }
  }
  for (size_t i = 1; i < polled.size(); ++i) ::close(polled[i].fd);
  ::close(udp);
  return result;
}

void RunStorm(const Options& options) {
  for (const bool window : {false, true}) {
    if (!options.mode.isEmpty() && options.mode != QLatin1String(window ? "window" : "headless")) continue;
    AckingStation station(AckingStation::Protocol::Cid);
    const quint16 port = bench::FreePort();
    const QByteArray ini = "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n"
                           "[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=" +
                           QByteArray::number(station.Port()) +
                           "\nMsProtocol=AdemcoCid\nMsgInvToMonitSoft=0\nPingInvToMonitSoft=0\n";
    bench::ReceiverProcess receiver(options.receiver, window, ini, port, {}, /*sounds=*/true);
    // The probe: unit 1 pings every millisecond from its own socket for the rest of the run, from the
    // moment the storm's event of unit 1 is acknowledged: the receiver answers a unit over its newest
    // route, so an ACK still waiting for the journal while the probe pinged went to the probe's socket.
    std::atomic<bool> probing{true};
    std::atomic<bool> unitOneAcked{false};
    int probeSent = 0;
    unitsim::TLatencyStats probe;
    std::thread prober([&] {
      while (probing && !unitOneAcked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      probe = bench::PacedPings(port, probing, &probeSent, 1);
    });

    SteadyClock::time_point start;
    StormResult storm = RunStorm(port, options.units, options.tcp, options.seconds, start, unitOneAcked);
    const auto waitUntil = SteadyClock::now() + std::chrono::seconds(300);
    while (station.Distinct() < options.units && SteadyClock::now() < waitUntil) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    probing = false;
    prober.join();
    const double lastDelivery = std::chrono::duration<double>(station.LastNew() - start).count();
    std::printf("=== storm, %s: %d units, one Contact ID event each in %d s (%d over TCP, %d connected), journal on, "
                "station pacing 0\n",
                window ? "window (offscreen, sounds on)" : "headless", options.units, options.seconds, options.tcp,
                storm.tcpConnected);
    std::printf("  sent in %.1f s; acknowledged %d/%d (%d sent again after 5 s), last ACK at %.1f s; ACK ms %s\n",
                storm.sendSeconds, storm.acked, options.units, storm.resends, storm.lastAckSeconds,
                qPrintable(storm.ack.Summary()));
    std::printf("  station: %d distinct events of %d (%d lost), %d lines with resends; last delivery %.1f s after the "
                "first event (%.0f events/s)\n",
                station.Distinct(), options.units, options.units - station.Distinct(), station.Lines(), lastDelivery,
                station.Distinct() / std::max(lastDelivery, 1e-9));
    std::printf("  probe unit pinging every ms: answered %zu/%d, ACK ms %s (the max: the event loop's worst stall, "
                "goal < 100 ms)\n",
                probe.Count(), probeSent, qPrintable(probe.Summary()));
    std::printf("  receiver RSS after the storm: %.1f MB\n", receiver.RssMb());
    std::fflush(stdout);
  }
}

// ---- (3) Memory ----

void RunMemory(const Options& options) {
  const quint16 port = bench::FreePort();
  const quint16 closed = bench::FreePort();  // nobody listens: the events stay pending
  const QByteArray ini = "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n"
                         "[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=" +
                         QByteArray::number(closed) + "\nMsProtocol=AdemcoCid\nPingInvToMonitSoft=0\n";
  const int events = options.events;
  bench::ReceiverProcess receiver(options.receiver, false, ini, port, [events](const QString& dir) {
    bench::WriteFullDatabase(dir);
    TSystemClock clock;
    TEventJournal journal(dir + QStringLiteral("Events.db"), clock);
    journal.Open();
    for (int i = 0; i < events; ++i) {
      const QString account = QString::asprintf("%.4X", 1 + i % 65535);
      TMsCidEvent event(7, account, 7, TCidEventRecord{clock.now(), account, QStringLiteral("E301"),
                                                       QStringLiteral("00"), QStringLiteral("001")});
      event.Unit = 1 + i % 65535;
      journal.Append(event);
      if (i % 100'000 == 99'999) journal.Commit();
    }
    journal.Commit();
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::printf("=== memory: receiver with 65,535 units in use and %d pending events: RSS %.1f MB (goal < 200 MB)\n",
              events, receiver.RssMb());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  portiva::ReadTimeZoneOnce();  // as the programs do: the station link below runs in this process
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes: the runs take minutes
  Options options;
  options.receiver = QCoreApplication::applicationDirPath() + QStringLiteral("/portiva");
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
    if (args[i] == QLatin1String("--units")) options.units = std::clamp(next().toInt(), 1, 65535);
    else if (args[i] == QLatin1String("--tcp")) options.tcp = std::max(0, next().toInt());
    else if (args[i] == QLatin1String("--seconds")) options.seconds = std::max(1, next().toInt());
    else if (args[i] == QLatin1String("--events")) options.events = std::max(0, next().toInt());
    else if (args[i] == QLatin1String("--only")) options.only = next();
    else if (args[i] == QLatin1String("--mode")) options.mode = next();
    else if (args[i] == QLatin1String("--receiver")) options.receiver = next();
    else {
      std::printf("usage: storm_load [--units N] [--tcp N] [--seconds S] [--events N] "
                  "[--only delivery|storm|memory] [--mode headless|window] [--receiver PATH]\n");
      return 2;
    }
  }
  if (options.only.isEmpty() || options.only == QLatin1String("delivery")) RunDelivery(3);
  if (options.only.isEmpty() || options.only == QLatin1String("storm")) RunStorm(options);
  if (options.only.isEmpty() || options.only == QLatin1String("memory")) RunMemory(options);
  return 0;
}
