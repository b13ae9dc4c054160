/*
 * Runs the station simulator. Arguments are parsed into options, then Start opens a serial device
 * or listens on a TCP port, and the Qt event loop does the rest. Each device that connects gets
 * its own buffer; on every read the buffered bytes are cut into Contact ID lines or SIA frames,
 * and each piece is decoded, printed with a timestamp and answered as the options say. devices_
 * holds the open devices, and the request timer writes the configured request to each of them. TCP
 * sockets leave devices_ again when they disconnect.
 */
#include "tools/stationsim/station_sim.h"

#include <QDateTime>
#include <QTcpSocket>

#include "common/byte_text.h"
#include "tools/stationsim/station_decode.h"

namespace portiva::stationsim {

namespace {
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

// Control bytes as <hex> so a person sees them.
QString Visible(const QByteArray& bytes) {
  QString out;
  for (char c : bytes) {
    // Byte 0x14 prints as "<14>"; bytes from 0x20 up, including those above 0x7F, pass through as
    // Latin-1 characters.
    out += quint8(c) < 0x20 ? QStringLiteral("<%1>").arg(quint8(c), 2, 16, QLatin1Char('0')) : QString(QLatin1Char(c));
  }
  return out;
}
}  // namespace

QString StationSimUsage() {
  return QStringLiteral(
      "portiva-stationsim: a monitoring-station stand-in for checking a receiver's station output.\n"
      "\n"
      "  portiva-stationsim (--tcp PORT | --serial DEVICE [--baud N]) [--protocol cid|sia]\n"
      "                     [--answer ack|nak|silent] [--request TEXT [--every MS]]\n"
      "\n"
      "  --tcp PORT       listen for the receiver on this port (0: any free port, printed)\n"
      "  --serial DEVICE  read the receiver's Contact ID lines from a serial device (e.g. /dev/ttyUSB0)\n"
      "  --baud N         serial speed (9600)\n"
      "  --protocol P     cid: Contact ID receiver lines (default); sia: SIA DC-09 frames (TCP only)\n"
      "  --answer A       ack (default), nak, or silent: how each event is answered\n"
      "  --request TEXT   send TEXT to the receiver on connection (\\x06, \\r, \\n, \\t escapes)\n"
      "  --every MS       repeat the request every MS milliseconds\n"
      "  --help           this text\n");
}

// A backslash at the end is kept as it is. "\x" needs two hex digits after it, so "\x06" becomes
// one byte of value 6. An unknown escape keeps only the character after the backslash, so "\q"
// gives "q" and "\xZ1" gives "xZ1".
QByteArray UnescapeRequest(const QString& text) {
  QByteArray out;
  const QByteArray in = text.toLatin1();
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 >= in.size()) {
      out += in[i];
      continue;
    }
    const char c = in[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < in.size() && IsHexText(QLatin1StringView(in.mid(i + 1, 2)))) {
      out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

std::optional<TStationSimOptions> ParseStationSimArguments(const QStringList& args, QString* error) {
  TStationSimOptions o;
  // error may be null; the failure is then only the empty result.
  auto fail = [&](const QString& why) -> std::optional<TStationSimOptions> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Every option except --help takes the next argument as its value; a repeated option keeps its
  // last value.
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      o.help = true;
      continue;
    }
    // A value-taking option given last, such as a lone "--tcp", fails here.
    if (i + 1 >= args.size()) return fail(QStringLiteral("%1 needs a value").arg(a));
    const QString v = args[++i];
    bool ok = true;
    if (a == QLatin1String("--tcp")) {
      o.tcpPort = v.toInt(&ok);
      // Port 0 is allowed; the system then picks a free port, which Start prints.
      ok = ok && o.tcpPort >= 0 && o.tcpPort <= 65535;
    } else if (a == QLatin1String("--serial")) o.serialDevice = v;
    else if (a == QLatin1String("--baud")) o.baud = v.toInt(&ok);
    else if (a == QLatin1String("--every")) o.requestEveryMs = v.toInt(&ok);
    else if (a == QLatin1String("--request")) o.request = UnescapeRequest(v);
    else if (a == QLatin1String("--protocol")) {
      ok = v == QLatin1String("cid") || v == QLatin1String("sia");
      o.protocol = v == QLatin1String("sia") ? TStationSimOptions::Protocol::Sia : TStationSimOptions::Protocol::Cid;
    } else if (a == QLatin1String("--answer")) {
      ok = v == QLatin1String("ack") || v == QLatin1String("nak") || v == QLatin1String("silent");
      o.answer = v == QLatin1String("nak")      ? TStationSimOptions::Answer::Nak
                 : v == QLatin1String("silent") ? TStationSimOptions::Answer::Silent
                                                : TStationSimOptions::Answer::Ack;
    } else {
      return fail(QStringLiteral("unknown option %1 (see --help)").arg(a));
    }
    if (!ok) return fail(QStringLiteral("bad value \"%1\" for %2").arg(v, a));
  }
  // Help returns before the transport checks, so "--help" alone is accepted.
  if (o.help) return o;
  // Fails when both a port of 0 or more and a device are set, or when neither is.
  if ((o.tcpPort >= 0) == !o.serialDevice.isEmpty()) return fail(QStringLiteral("give either --tcp PORT or --serial DEVICE"));
  if (!o.serialDevice.isEmpty() && o.protocol == TStationSimOptions::Protocol::Sia) {
    return fail(QStringLiteral("SIA DC-09 runs over TCP only"));
  }
  return o;
}

TStationSim::TStationSim(const TStationSimOptions& options, Printer print, QObject* parent)
    : QObject(parent), options_(options), print_(std::move(print)) {
  // The timer writes the request to every device in devices_ at each tick. Only Attach starts it.
  connect(&requestTimer_, &QTimer::timeout, this, [this] {
    for (QIODevice* d : devices_) d->write(options_.request);
  });
}

bool TStationSim::Start() {
  const QString protocol = options_.protocol == TStationSimOptions::Protocol::Sia ? QStringLiteral("SIA DC-09")
                                                                                 : QStringLiteral("Contact ID");
  if (!options_.serialDevice.isEmpty()) {
    // The serial path returns on its own and never listens on TCP.
    serial_ = std::make_unique<QSerialPort>(options_.serialDevice);
    serial_->setBaudRate(options_.baud);
    if (!serial_->open(QIODevice::ReadWrite)) {
      print_(QStringLiteral("cannot open %1: %2").arg(options_.serialDevice, serial_->errorString()));
      return false;
    }
    print_(QStringLiteral("reading %1 at %2 baud, %3").arg(options_.serialDevice).arg(options_.baud).arg(protocol));
    Attach(serial_.get(), options_.serialDevice);
    return true;
  }
  if (!server_.listen(QHostAddress::Any, quint16(options_.tcpPort))) {
    print_(QStringLiteral("cannot listen on port %1: %2").arg(options_.tcpPort).arg(server_.errorString()));
    return false;
  }
  // serverPort gives the port actually bound, which matters when 0 was asked for.
  print_(QStringLiteral("listening on port %1, %2").arg(server_.serverPort()).arg(protocol));
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    // Pending connections are drained in a loop, since one newConnection signal can cover several
    // sockets.
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      const QString peer = QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
      connect(s, &QTcpSocket::disconnected, this, [this, s, peer] {
        print_(QStringLiteral("%1 disconnected").arg(peer));
        // Removing the socket first stops the request timer from writing to it; deleteLater is
        // used because this runs inside the socket's own signal.
        devices_.removeAll(s);
        s->deleteLater();
      });
      Attach(s, peer);
    }
  });
  return true;
}

void TStationSim::Attach(QIODevice* device, const QString& peer) {
  print_(QStringLiteral("%1 connected").arg(peer));
  devices_.append(device);
  // A shared buffer captured by the lambda lives as long as that connection, so each device keeps
  // its partial line or frame between reads.
  auto buffer = std::make_shared<QByteArray>();
  connect(device, &QIODevice::readyRead, this, [this, device, buffer] { OnData(device, *buffer); });
  if (!options_.request.isEmpty()) {
    device->write(options_.request);
    // One timer serves every device; the first device attached with a request and a positive
    // interval starts it.
    if (options_.requestEveryMs > 0 && !requestTimer_.isActive()) requestTimer_.start(options_.requestEveryMs);
  }
}

void TStationSim::OnData(QIODevice* device, QByteArray& buffer) {
  // Only complete pieces are cut from the buffer below; the rest waits for the next read.
  buffer += device->readAll();
  const QString now = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
  // A nak answer leaves both ack and silent false.
  const bool ack = options_.answer == TStationSimOptions::Answer::Ack;
  const bool silent = options_.answer == TStationSimOptions::Answer::Silent;
  const QString answered = silent ? QStringLiteral("not answered") : ack ? QStringLiteral("ACK") : QStringLiteral("NAK");
  if (options_.protocol == TStationSimOptions::Protocol::Sia) {
    for (const QByteArray& frame : TakeSiaFrames(buffer)) {
      const TSiaMessage m = DecodeSiaFrame(frame);
      // A frame with an empty id is printed as spaced hex bytes, since it has no message text.
      print_(QStringLiteral("%1 SIA %2 -> %3").arg(now, m.id.isEmpty() ? QStringLiteral("unreadable: ") + QString::fromLatin1(frame.toHex(' ')) : m.Text(), answered));
      // In ack mode a wrong CRC or length still gets NAK. An unreadable frame gets no answer,
      // having no sequence or route to echo.
      if (!silent && !m.id.isEmpty()) device->write(SiaAnswer(m, ack && m.crcOk && m.lengthOk));
    }
    return;
  }
  for (const QByteArray& line : TakeCidLines(buffer)) {
    const TCidLine c = DecodeCidLine(line);
    print_(QStringLiteral("%1 CID %2  \"%3\" -> %4").arg(now, c.Text(), Visible(line), answered));
    // Contact ID answers are one ACK or NAK byte. An invalid line gets NAK even in ack mode, and a
    // heartbeat, being valid, gets ACK.
    if (!silent) device->write(QByteArray(1, ack && c.valid ? kAck : kNak));
  }
}

}  // namespace portiva::stationsim
