// Load tool for the panel port: starts the real receiver headless on a scratch data folder, sends
// pings from many simulated units over UDP and TCP, and reports frames per second and ACK latency
// percentiles, beside a bare UDP echo server measured in the same run. Also times the start-up on a
// database holding 65,535 units in use.
//
//   panel_load [--units N] [--seconds S] [--receiver PATH] [--keep]
//   panel_load --echo-server PORT      (used by the tool itself for the baseline)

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
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bench/free_port.h"
#include "common/unit_id_codec.h"
#include "receiver/panel/frame_crc.h"

namespace {

using portiva::bench::FreePort;

constexpr quint8 kPingType = 0x23;
constexpr int kRecordSize = 48;
constexpr int kRecordCount = 65536;

struct Options {
  int units = 1000;
  int seconds = 5;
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

// Unit ID and frame ID of an answer (or of the echoed ping): the key a send time is filed under.
quint32 AnswerKey(const QByteArray& frame) {
  if (frame.size() < 8) return 0xFFFFFFFF;
  const int unit = portiva::UnitIdFromBytes(QByteArrayView(frame).sliced(4, 4));
  return (quint32(unit) << 16) | (quint8(frame[2]) << 8) | quint8(frame[3]);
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

// UDP load: `sockets` client sockets, `window` pings in flight in all (closed loop), or a fixed
// rate (open loop) when ratePerSecond > 0.
Result RunUdp(const QString& name, quint16 port, int units, int seconds, int window, int ratePerSecond) {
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
    const QByteArray ping = Ping(unit, frameId);
    sentAt[AnswerKey(ping)] = clock.nsecsElapsed();
    socket.writeDatagram(ping, QHostAddress::LocalHost, port);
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
Result RunTcp(const QString& name, quint16 port, int connections, int seconds, int ratePerSecond) {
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
      // ACKs are 15 bytes; the receiver may coalesce nothing, but a read can hold several.
      QByteArray bytes = raw->readAll();
      while (bytes.size() >= 15) {
        bytes.remove(0, 15);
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

int RunEchoServer(quint16 port) {
  QUdpSocket socket;
  if (!socket.bind(QHostAddress::LocalHost, port)) return 1;
  socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
  QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
    while (socket.hasPendingDatagrams()) {
      const QNetworkDatagram d = socket.receiveDatagram();
      socket.writeDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
  });
  return QCoreApplication::exec();
}

void WriteSettings(const QString& dir, quint16 port, bool fullLog) {
  QFile ini(dir + QStringLiteral("/appSettings.ini"));
  ini.open(QIODevice::WriteOnly);
  ini.write(QStringLiteral("[General]\nFullLog=%1\nPlaySounds=0\n[ReceiverSettings]\nTcpUdpSrvPort=%2\n")
                .arg(fullLog ? 1 : 0)
                .arg(port)
                .toUtf8());
}

// A database whose 65,535 units are all in use, each with an IMEI, an address and an account.
void WriteFullDatabase(const QString& dir) {
  QByteArray image(kRecordSize * kRecordCount, '\0');
  for (int unit = 1; unit < kRecordCount; ++unit) {
    char* r = image.data() + unit * kRecordSize;
    r[0] = 1;
    r[3] = 2;  // UDP
    const qint64 imei = 356938035000000LL + unit;
    memcpy(r + 5, &imei, 8);
    const quint32 ip = 0x0A000000u + quint32(unit);
    memcpy(r + 13, &ip, 4);
    const quint16 port = 4000;
    memcpy(r + 17, &port, 2);
    const quint32 seconds = 850'000'000u;
    memcpy(r + 19, &seconds, 4);
    memcpy(r + 23, &seconds, 4);
    const QByteArray account = QByteArray::number(unit, 16).toUpper().rightJustified(4, '0');
    memcpy(r + 30, account.constData(), size_t(account.size()));
    r[38] = '3';
  }
  QFile db(dir + QStringLiteral("/Portiva.db"));
  db.open(QIODevice::WriteOnly);
  db.write(image);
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
  if (args.size() >= 3 && args[1] == QLatin1String("--echo-server")) return RunEchoServer(quint16(args[2].toUInt()));

  Options options;
  options.receiver = QCoreApplication::applicationDirPath() + QStringLiteral("/portiva");
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
    if (a == QLatin1String("--units")) options.units = next().toInt();
    else if (a == QLatin1String("--seconds")) options.seconds = next().toInt();
    else if (a == QLatin1String("--receiver")) options.receiver = next();
    else if (a == QLatin1String("--keep")) options.keep = true;
    else {
      std::printf("usage: panel_load [--units N] [--seconds S] [--receiver PATH] [--keep]\n");
      return a == QLatin1String("--help") ? 0 : 2;
    }
  }

  std::printf("panel load: %d units, %d s per phase, receiver %s\n\n", options.units, options.seconds,
              qPrintable(options.receiver));

  // Baseline: a bare UDP echo server in its own process, under the same load.
  {
    const quint16 port = FreePort();
    QProcess echo;
    echo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--echo-server"), QString::number(port)});
    echo.waitForStarted();
    WaitForAck(port, 3000);
    Print(RunUdp(QStringLiteral("UDP echo baseline, max"), port, options.units, options.seconds, 256, 0));
    Print(RunUdp(QStringLiteral("UDP echo baseline, 1000/s"), port, options.units, options.seconds, 0, 1000));
    echo.kill();
    echo.waitForFinished();
  }

  // The receiver, FullLog off, fresh database.
  QTemporaryDir dir;
  dir.setAutoRemove(!options.keep);
  const quint16 port = FreePort();
  WriteSettings(dir.path(), port, false);
  {
    auto receiver = StartReceiver(options, dir.path());
    if (!WaitForAck(port, 10000)) {
      std::printf("receiver did not answer on port %d\n", port);
      return 1;
    }
    Print(RunUdp(QStringLiteral("receiver UDP, max (FullLog off)"), port, options.units, options.seconds, 256, 0));
    Print(RunUdp(QStringLiteral("receiver UDP, 1000/s (FullLog off)"), port, options.units, options.seconds, 0, 1000));
    Print(RunTcp(QStringLiteral("receiver TCP, max (FullLog off)"), port, std::min(options.units, 500),
                 options.seconds, 0));
    Print(RunTcp(QStringLiteral("receiver TCP, 1000/s (FullLog off)"), port, std::min(options.units, 500),
                 options.seconds, 1000));
    StopReceiver(*receiver);
  }

  // Start-up on a database holding 65,535 units in use: process start until the first ACK.
  {
    QTemporaryDir full;
    const quint16 fullPort = FreePort();
    WriteSettings(full.path(), fullPort, false);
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
