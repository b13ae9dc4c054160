// Load tool for the panel port: starts the real receiver headless on a scratch data folder, sends
// pings and Contact ID events (kept in the event journal) from many simulated units over UDP and
// TCP, and reports frames per second and ACK latency percentiles, each beside a bare echo server
// (a recvfrom/sendto loop for UDP, an epoll loop for TCP) measured in the same round. Also times
// the start-up on a database holding 65,535 units in use.
//
//   panel_load [--units N] [--seconds S] [--rounds N] [--receiver PATH] [--keep]
//   panel_load --udp-echo-server PORT | --tcp-echo-server PORT   (the tool's own baselines)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QEventLoop>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bench/free_port.h"
#include "bench/receiver_process.h"
#include "common/unit_id_codec.h"
#include "receiver/panel/frame_crc.h"
#include "tools/unitsim/unit_frames.h"

namespace {

using portiva::bench::AnswerKey;
using portiva::bench::FreePort;
using portiva::bench::WriteFullDatabase;

constexpr quint8 kPingType = 0x23;

struct Options {
  int units = 10000;
  int seconds = 3;
  int rounds = 3;
  QString receiver;
  bool keep = false;
};

struct Result {
  QString name;
  double framesPerSecond = 0;
  std::vector<double> latenciesMs;
  qint64 sent = 0;
  qint64 answered = 0;
};

QByteArray Ping(int unit, quint16 frameId) {
  QByteArray f;
  f.append(char(kPingType)).append('\0').append(char(frameId >> 8)).append(char(frameId & 0xFF));
  return portiva::AddFrameCrc(f + portiva::UnitIdToBytes(unit));
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())));
  return values[index];
}

void Print(const Result& r) {
  std::printf("%-34s %10.0f frames/s   answered %lld/%lld   ACK latency ms p50 %.3f  p90 %.3f  p99 %.3f  max %.3f\n",
              qPrintable(r.name), r.framesPerSecond, r.answered, r.sent, Percentile(r.latenciesMs, 50),
              Percentile(r.latenciesMs, 90), Percentile(r.latenciesMs, 99), Percentile(r.latenciesMs, 100));
  std::fflush(stdout);
}

// Runs the event loop for one second of warm-up, then `seconds` with `measuring` set, and returns
// the answers counted in that window per second.
double RunMeasuredWindow(const QElapsedTimer& clock, int seconds, bool& measuring, const qint64& answeredInWindow) {
  qint64 measuredFrom = 0;
  QTimer::singleShot(1000, [&] {
    measuring = true;
    measuredFrom = clock.nsecsElapsed();
  });
  QEventLoop loop;
  QTimer::singleShot(1000 + seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  return double(answeredInWindow) / (double(clock.nsecsElapsed() - measuredFrom) / 1e9);
}

// What the simulated units send: a ping, or a Contact ID event (AC loss) of the unit's account.
using FrameMaker = QByteArray (*)(int unit, quint16 frameId);
QByteArray CidEvent(int unit, quint16 frameId) {
  static const QDateTime now = QDateTime::currentDateTime();
  const QByteArray account = QByteArray::number(unit, 16).toUpper().rightJustified(4, '0');
  return portiva::unitsim::SealFrame(portiva::unitsim::CidEventFrame(unit, frameId, now, account, {'1', "301", "00", "001"}),
                                     {});
}

// UDP load: `sockets` client sockets, `window` frames in flight in all (closed loop), or a fixed
// rate (open loop) when ratePerSecond > 0.
Result RunUdp(const QString& name, quint16 port, int units, int seconds, int window, int ratePerSecond,
              FrameMaker frameOf = Ping) {
  Result result;
  result.name = name;
  constexpr int kSockets = 16;
  std::vector<std::unique_ptr<QUdpSocket>> sockets;
  std::unordered_map<quint32, qint64> sentAt;  // key -> ns
  QElapsedTimer clock;
  clock.start();
  int nextUnit = 0;
  quint16 frameId = 0;
  qint64 answeredInWindow = 0;
  bool measuring = false;

  auto sendOne = [&](QUdpSocket& socket) {
    const int unit = 1 + (nextUnit++ % units);
    if (unit == 1) ++frameId;
    const QByteArray frame = frameOf(unit, frameId);
    sentAt[AnswerKey(frame)] = clock.nsecsElapsed();
    socket.writeDatagram(frame, QHostAddress::LocalHost, port);
    ++result.sent;
  };

  for (int i = 0; i < kSockets; ++i) {
    auto socket = std::make_unique<QUdpSocket>();
    socket->bind(QHostAddress::LocalHost, 0);
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
    QUdpSocket* raw = socket.get();
    QObject::connect(raw, &QUdpSocket::readyRead, raw, [&, raw] {
      while (raw->hasPendingDatagrams()) {
        const QByteArray answer = raw->receiveDatagram().data();
        const auto it = sentAt.find(AnswerKey(answer));
        if (it == sentAt.end()) continue;
        if (measuring) {
          result.latenciesMs.push_back(double(clock.nsecsElapsed() - it->second) / 1e6);
          ++answeredInWindow;
        }
        sentAt.erase(it);
        ++result.answered;
        if (ratePerSecond == 0) sendOne(*raw);  // closed loop: one answered, one more sent
      }
    });
    sockets.push_back(std::move(socket));
  }

  QTimer pacer;
  if (ratePerSecond > 0) {
    // Send in 1 ms slices at the requested rate.
    double credit = 0;
    QObject::connect(&pacer, &QTimer::timeout, [&] {
      credit += ratePerSecond / 1000.0;
      while (credit >= 1) {
        sendOne(*sockets[size_t(result.sent % kSockets)]);
        credit -= 1;
      }
    });
    pacer.setTimerType(Qt::PreciseTimer);
    pacer.start(1);
  } else {
    for (int i = 0; i < window; ++i) sendOne(*sockets[size_t(i % kSockets)]);
  }

  result.framesPerSecond = RunMeasuredWindow(clock, seconds, measuring, answeredInWindow);
  pacer.stop();
  return result;
}

// TCP load: one connection per unit (up to `connections`), each sending its next ping as soon as
// the previous one is acknowledged; or paced in total at ratePerSecond.
// answerSize: the bytes of one answer (an ACK is 15; an echo returns the 9-byte ping).
Result RunTcp(const QString& name, quint16 port, int connections, int seconds, int ratePerSecond,
              int answerSize = 15) {
  Result result;
  result.name = name;
  struct Unit {
    std::unique_ptr<QTcpSocket> socket;
    int id = 0;
    quint16 frameId = 0;
    qint64 sentAt = -1;
  };
  std::vector<Unit> units(static_cast<size_t>(connections));
  QElapsedTimer clock;
  clock.start();
  bool measuring = false;
  qint64 answeredInWindow = 0;

  auto sendOne = [&](Unit& unit) {
    if (unit.sentAt >= 0 || unit.socket->state() != QAbstractSocket::ConnectedState) return false;
    ++unit.frameId;
    unit.sentAt = clock.nsecsElapsed();
    unit.socket->write(Ping(unit.id, unit.frameId));
    ++result.sent;
    return true;
  };

  int connected = 0;
  for (int i = 0; i < connections; ++i) {
    Unit& unit = units[size_t(i)];
    unit.id = 1 + i;
    unit.socket = std::make_unique<QTcpSocket>();
    QTcpSocket* raw = unit.socket.get();
    QObject::connect(raw, &QTcpSocket::connected, [&] { ++connected; });
    QObject::connect(raw, &QTcpSocket::readyRead, raw, [&, raw, i] {
      Unit& u = units[size_t(i)];
      // A read can hold several answers.
      QByteArray bytes = raw->readAll();
      while (bytes.size() >= answerSize) {
        bytes.remove(0, answerSize);
        if (u.sentAt < 0) continue;
        if (measuring) {
          result.latenciesMs.push_back(double(clock.nsecsElapsed() - u.sentAt) / 1e6);
          ++answeredInWindow;
        }
        u.sentAt = -1;
        ++result.answered;
        if (ratePerSecond == 0) sendOne(u);
      }
    });
    raw->connectToHost(QHostAddress::LocalHost, port);
  }
  QEventLoop waitConnected;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (connected == connections) waitConnected.quit();
  });
  poll.start(10);
  QTimer::singleShot(10000, &waitConnected, &QEventLoop::quit);
  waitConnected.exec();
  poll.stop();

  QTimer pacer;
  if (ratePerSecond > 0) {
    double credit = 0;
    size_t next = 0;
    QObject::connect(&pacer, &QTimer::timeout, [&] {
      credit += ratePerSecond / 1000.0;
      for (size_t tries = 0; credit >= 1 && tries < units.size(); ++tries) {
        if (sendOne(units[next])) credit -= 1;
        next = (next + 1) % units.size();
      }
    });
    pacer.setTimerType(Qt::PreciseTimer);
    pacer.start(1);
  } else {
    for (Unit& unit : units) sendOne(unit);
  }
  result.framesPerSecond = RunMeasuredWindow(clock, seconds, measuring, answeredInWindow);
  pacer.stop();
  std::printf("  (%d of %d TCP connections up)\n", connected, connections);
  return result;
}

// The baselines: what the machine's loopback gives with no receiver work at all. A blocking
// recvfrom/sendto loop for UDP; an epoll loop echoing every byte for TCP.
int RunUdpEchoServer(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = portiva::bench::Loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 1;
  int buffer = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  char bytes[2048];
  for (;;) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = ::recvfrom(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (got > 0) ::sendto(fd, bytes, size_t(got), 0, reinterpret_cast<const sockaddr*>(&from), size);
  }
}

int RunTcpEchoServer(quint16 port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = portiva::bench::Loopback(port);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4096) != 0) {
    return 1;
  }
  const int poller = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{EPOLLIN, {.fd = listener}};
  ::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
  epoll_event ready[256];
  char bytes[65536];
  for (;;) {
    const int n = ::epoll_wait(poller, ready, 256, -1);
    for (int i = 0; i < n; ++i) {
      const int fd = ready[i].data.fd;
      if (fd == listener) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        epoll_event added{EPOLLIN, {.fd = connection}};
        ::epoll_ctl(poller, EPOLL_CTL_ADD, connection, &added);
        continue;
      }
      const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
      if (got <= 0 || ::send(fd, bytes, size_t(got), MSG_NOSIGNAL) != got) ::close(fd);
    }
  }
}

// An echo server of the given kind ("--udp-echo-server", "--tcp-echo-server") as a child process
// of this tool, on a free port; killed when this goes.
class EchoServer {
 public:
  explicit EchoServer(const QString& kind) : port_(FreePort()) {
    process_.start(QCoreApplication::applicationFilePath(), {kind, QString::number(port_)});
    process_.waitForStarted();
  }
  ~EchoServer() {
    process_.kill();
    process_.waitForFinished();
  }
  quint16 Port() const { return port_; }

 private:
  const quint16 port_;
  QProcess process_;
};

// stationPort: a station link to that loopback port (0: none), so that events reach the journal.
void WriteSettings(const QString& dir, quint16 port, bool fullLog, quint16 stationPort) {
  QFile ini(dir + QStringLiteral("/appSettings.ini"));
  ini.open(QIODevice::WriteOnly);
  ini.write(QStringLiteral("[General]\nFullLog=%1\nPlaySounds=0\n[ReceiverSettings]\nTcpUdpSrvPort=%2\n"
                           "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n")
                .arg(fullLog ? 1 : 0)
                .arg(port)
                .toUtf8());
  if (stationPort != 0) {
    ini.write(QStringLiteral("[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=%1\nMsProtocol=AdemcoCid\n"
                             "PingInvToMonitSoft=0\n")
                  .arg(stationPort)
                  .toUtf8());
  }
}

bool WaitForAck(quint16 port, int timeoutMs) {
  QUdpSocket probe;
  probe.bind(QHostAddress::LocalHost, 0);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    probe.writeDatagram(Ping(1, 1), QHostAddress::LocalHost, port);
    if (probe.waitForReadyRead(5)) return true;
  }
  return false;
}

std::unique_ptr<QProcess> StartReceiver(const Options& options, const QString& dir) {
  auto receiver = std::make_unique<QProcess>();
  receiver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  receiver->start(options.receiver, {QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir});
  receiver->waitForStarted();
  return receiver;
}

void StopReceiver(QProcess& receiver) {
  receiver.terminate();
  receiver.waitForFinished(30000);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 3 && args[1] == QLatin1String("--udp-echo-server")) return RunUdpEchoServer(quint16(args[2].toUInt()));
  if (args.size() >= 3 && args[1] == QLatin1String("--tcp-echo-server")) return RunTcpEchoServer(quint16(args[2].toUInt()));

  Options options;
  options.receiver = QCoreApplication::applicationDirPath() + QStringLiteral("/portiva");
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
    if (a == QLatin1String("--units")) options.units = next().toInt();
    else if (a == QLatin1String("--seconds")) options.seconds = next().toInt();
    else if (a == QLatin1String("--rounds")) options.rounds = std::max(1, next().toInt());
    else if (a == QLatin1String("--receiver")) options.receiver = next();
    else if (a == QLatin1String("--keep")) options.keep = true;
    else {
      std::printf("usage: panel_load [--units N] [--seconds S] [--rounds N] [--receiver PATH] [--keep]\n");
      return a == QLatin1String("--help") ? 0 : 2;
    }
  }

  std::printf("panel load: %d units, %d s per phase, %d rounds, receiver %s\n\n", options.units, options.seconds,
              options.rounds, qPrintable(options.receiver));

  // The receiver, FullLog off, fresh database; its events go to the journal and wait there (the
  // station's port is closed).
  QTemporaryDir dir;
  dir.setAutoRemove(!options.keep);
  const quint16 port = FreePort();
  WriteSettings(dir.path(), port, false, FreePort());
  auto receiver = StartReceiver(options, dir.path());
  if (!WaitForAck(port, 10000)) {
    std::printf("receiver did not answer on port %d\n", port);
    return 1;
  }
  EchoServer udpEcho(QStringLiteral("--udp-echo-server"));
  EchoServer tcpEcho(QStringLiteral("--tcp-echo-server"));
  WaitForAck(udpEcho.Port(), 3000);

  // Each receiver figure beside its baseline measured right before it, in rounds: the ratios of a
  // round share the machine's load of the moment; the medians of the rounds are reported.
  constexpr int kInFlight = 64;
  const int tcpConnections = std::min(options.units, 1000);
  struct Pair {
    const char* what;
    const char* goal;
    std::function<Result()> baseline;
    std::function<Result()> receiver;
    std::vector<double> ratios;
  };
  const int units = options.units;
  const int seconds = options.seconds;
  std::vector<Pair> pairs;
  pairs.push_back({"UDP pings", ">= 35 %",
                   [&] { return RunUdp("UDP echo, pings", udpEcho.Port(), units, seconds, kInFlight, 0); },
                   [&] { return RunUdp("receiver UDP pings", port, units, seconds, kInFlight, 0); },
                   {}});
  pairs.push_back({"TCP pings", ">= 35 %",
                   [&] { return RunTcp("TCP echo, pings", tcpEcho.Port(), tcpConnections, seconds, 0, 9); },
                   [&] { return RunTcp("receiver TCP pings", port, tcpConnections, seconds, 0); },
                   {}});
  pairs.push_back({"Contact ID events, journal on", ">= 25 %",
                   [&] { return RunUdp("UDP echo, events", udpEcho.Port(), units, seconds, kInFlight, 0, CidEvent); },
                   [&] { return RunUdp("receiver UDP events", port, units, seconds, kInFlight, 0, CidEvent); },
                   {}});
  for (int round = 0; round < options.rounds; ++round) {
    for (Pair& pair : pairs) {
      const Result base = pair.baseline();
      Print(base);
      const Result own = pair.receiver();
      Print(own);
      pair.ratios.push_back(base.framesPerSecond > 0 ? own.framesPerSecond / base.framesPerSecond : 0);
    }
  }
  Print(RunUdp("receiver UDP pings, 1000/s", port, units, seconds, 0, 1000));
  Print(RunUdp("UDP echo, pings, 1000/s", udpEcho.Port(), units, seconds, 0, 1000));
  Print(RunTcp("receiver TCP pings, 1000/s", port, tcpConnections, seconds, 1000));
  std::printf("\nmedian of %d rounds, receiver against its echo baseline (%d units, %d in flight over UDP, %d TCP "
              "connections):\n",
              options.rounds, units, kInFlight, tcpConnections);
  for (Pair& pair : pairs) {
    std::sort(pair.ratios.begin(), pair.ratios.end());
    std::printf("  %-32s %5.1f %%   (goal %s; rounds:", pair.what, 100 * pair.ratios[pair.ratios.size() / 2], pair.goal);
    for (double r : pair.ratios) std::printf(" %.1f", 100 * r);
    std::printf(")\n");
  }
  std::printf("\n");
  std::fflush(stdout);
  StopReceiver(*receiver);

  // Start-up on a database holding 65,535 units in use: process start until the first ACK.
  {
    QTemporaryDir full;
    const quint16 fullPort = FreePort();
    WriteSettings(full.path(), fullPort, false, 0);
    WriteFullDatabase(full.path());
    QElapsedTimer t;
    t.start();
    auto receiver = StartReceiver(options, full.path());
    const bool up = WaitForAck(fullPort, 20000);
    std::printf("%-34s %10.0f ms%s\n", "start-up, 65,535 units in use", double(t.elapsed()),
                up ? "" : " (no answer)");
    StopReceiver(*receiver);
  }
  if (options.keep) std::printf("\ndata folder kept: %s\n", qPrintable(dir.path()));
  return 0;
}
