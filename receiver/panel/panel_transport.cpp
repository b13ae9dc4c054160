#include "receiver/panel/panel_transport.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>
#include <exception>
#include <stdexcept>

#include <netinet/in.h>
#include <sys/socket.h>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/ip_text.h"
#include "common/sliced_tcp_server.h"
#include "common/socket_os_error.h"
#include "common/unit_id_codec.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/frame_builder.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

namespace {

// Units speak IPv4; listening on IPv4 only keeps peer addresses in dotted form.
QString PeerAddressText(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Units reconnect in bursts (after a network or receiver outage all of them at once). Qt's default
// queue of 50 half-accepted connections drops the rest of a burst, and those units then wait
// seconds on the kernel's retransmissions. The kernel caps this at net.core.somaxconn.
constexpr int kListenBacklog = 4096;

// The socket property that holds the unit whose frames came over the connection last.
constexpr const char* kUnitProperty = "portivaUnit";

}  // namespace

TPanelTransport::TPanelTransport(TUnitTable& units, TSettings& settings, const TClock& clock, TReceiverLog& log,
                                 QObject* parent)
    : QObject(parent), units_(units), settings_(settings), clock_(clock), log_(log) {}

TPanelTransport::~TPanelTransport() { Close(); }

void TPanelTransport::ReportListenFailure(const QString& why) {
  log_.ReportError(QStringLiteral("DoActivateTCP/UDPSrvPort"), std::runtime_error(why.toStdString()));
}

void TPanelTransport::DoActivateTCPUDPSrvPort(quint16 port) {
  try {
    Close();
    server_ = std::make_unique<TSlicedTcpServer>();
    connect(server_.get(), &TSlicedTcpServer::connectionsWaiting, this, &TPanelTransport::ServerSocket1ClientConnect);
    server_->setListenBacklogSize(kListenBacklog);
    if (!server_->listen(QHostAddress::AnyIPv4, port)) {
      ReportListenFailure(QStringLiteral("TCP port %1: %2").arg(port).arg(server_->errorString()));
    } else {
      log_.LogDisplay(QStringLiteral("Server Listen TCP Port %1").arg(server_->serverPort()));
    }

    const quint16 udpPort = port != 0 ? port : (server_->isListening() ? server_->serverPort() : 0);
    udp_ = std::make_unique<QUdpSocket>();
    connect(udp_.get(), &QUdpSocket::readyRead, this, &TPanelTransport::IdUDPServer1UDPRead);
    if (!udp_->bind(QHostAddress::AnyIPv4, udpPort)) {
      ReportListenFailure(QStringLiteral("UDP port %1: %2").arg(udpPort).arg(udp_->errorString()));
      udp_.reset();
    } else {
      log_.LogDisplay(QStringLiteral("Server Listen UDP Port %1").arg(udp_->localPort()));
    }
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("DoActivateTCP/UDPSrvPort"), e);
  }
}

void TPanelTransport::Close() {
  if (server_) {
    server_->close();
    // Accepted connections are children of the listener: closing them here drops every unit link.
    const auto connections = server_->findChildren<QTcpSocket*>();
    for (QTcpSocket* connection : connections) {
      connection->disconnect(this);
      connection->abort();
    }
    server_.reset();  // deletes the connections; unit records see their QPointer turn null
  }
  udp_.reset();
}

quint16 TPanelTransport::tcpPort() const { return server_ && server_->isListening() ? server_->serverPort() : 0; }

quint16 TPanelTransport::udpPort() const { return udp_ ? udp_->localPort() : 0; }

void TPanelTransport::ServerSocket1ClientConnect() {
  try {
    while (QTcpSocket* connection = server_->nextPendingConnection()) {
      const QString address = PeerAddressText(connection->peerAddress());
      const int port = connection->peerPort();
      log_.LogDisplay(QStringLiteral("Unit TCP Connected from %1:%2").arg(address).arg(port));
      connect(connection, &QTcpSocket::readyRead, this, [this, connection] { ServerSocket1ClientRead(connection); });
      connect(connection, &QTcpSocket::disconnected, this,
              [this, connection, address, port] { ServerSocket1ClientDisconnect(connection, address, port); });
      const TPeerResetProbe* probe = new TPeerResetProbe(*connection);
      connect(connection, &QTcpSocket::errorOccurred, this,
              [this, connection, probe, address, port](QAbstractSocket::SocketError error) {
                ServerSocket1ClientError(connection, *probe, error, address, port);
              });
    }
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("ServerSocket1ClientConnect"), e);
  }
}

void TPanelTransport::ServerSocket1ClientRead(QTcpSocket* connection) {
  try {
    const QByteArray bytes = connection->readAll();
    if (bytes.isEmpty()) return;
    emit frameReceived(kChannelTcp, connection, bytes, connection->peerPort(),
                       PeerAddressText(connection->peerAddress()));
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("ServerSocket1ClientRead"), e);
  }
}

void TPanelTransport::ServerSocket1ClientDisconnect(QTcpSocket* connection, const QString& address, int port) {
  try {
    const int unit = FindUnitBySocket(connection);
    if (unit >= 0) {
      units_[unit].connection = nullptr;
      log_.LogDisplay(
          QStringLiteral("[Unit %1] TCP Disconnected from %2:%3").arg(UnitIdText(unit), address).arg(port), unit);
    } else {
      log_.LogDisplay(QStringLiteral("TCP Disconnected from %1:%2").arg(address).arg(port));
    }
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("ServerSocket1ClientDisconnect"), e);
  }
  // Records that missed the disconnect (unit 0000, reserved units) hold a QPointer, which turns
  // null once the socket is gone, so no record can keep using this connection.
  connection->deleteLater();
}

void TPanelTransport::ServerSocket1ClientError(QTcpSocket* connection, const TPeerResetProbe& probe,
                                              QAbstractSocket::SocketError error, const QString& address, int port) {
  const bool closed = error == QAbstractSocket::RemoteHostClosedError;
  // A unit closing its side is an ordinary disconnect, not an error worth a line; a reset is one.
  if (closed && !probe.PeerReset()) return;
  try {
    const TOsSocketError os = closed ? PeerResetError() : OsSocketError(error, connection->errorString());
    const QString what = QStringLiteral("TCP Socket Error %1: %2 (%3:%4)").arg(os.number).arg(os.text, address).arg(port);
    const int unit = FindUnitBySocket(connection);
    if (unit >= 0) {
      log_.LogDisplay(QStringLiteral("[Unit %1] ").arg(UnitIdText(unit)) + what);
    } else {
      log_.LogDisplay(what);
    }
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("ServerSocket1ClientError"), e);
  }
  connection->abort();  // emits disconnected when it was connected
}

void TPanelTransport::IdUDPServer1UDPRead() {
  // A storm of events keeps the socket readable for as long as it lasts: taking every datagram in
  // one turn held the loop for seconds. A datagram read re-arms the socket's read notifier, which
  // fires on the next turn while any are left.
  for (int taken = 0; taken < kDatagramsPerTurn && udp_ && udp_->hasPendingDatagrams(); ++taken) {
    try {
      // Into a buffer of the largest datagram: receiveDatagram asked the system for each one's size
      // first (a system call) and built a datagram object around it.
      QHostAddress sender;
      quint16 senderPort = 0;
      const qint64 size = udp_->readDatagram(datagramBuffer_.data(), qint64(datagramBuffer_.size()), &sender, &senderPort);
      if (size < 0) continue;
      emit frameReceived(kChannelUdp, nullptr, QByteArray(datagramBuffer_.data(), size), senderPort,
                         PeerAddressText(sender));
    } catch (const std::exception& e) {
      log_.ReportError(QStringLiteral("IdUDPServer1UDPRead"), e);
    }
  }
}

void TPanelTransport::SendToUnit(int unit, const QByteArray& frame) {
  if (!TUnitTable::IsValidId(unit) || frame.isEmpty()) return;
  if (const auto held = held_.find(unit); held != held_.end()) {
    held->second.frames.push_back(frame);
    return;
  }
  Write(unit, frame);
}

void TPanelTransport::HoldSends(int unit) { ++held_[unit].holds; }

void TPanelTransport::ReleaseSends(int unit) {
  const auto held = held_.find(unit);
  if (held == held_.end() || --held->second.holds > 0) return;
  const std::vector<QByteArray> frames = std::move(held->second.frames);
  held_.erase(held);
  for (const QByteArray& frame : frames) Write(unit, frame);
}

void TPanelTransport::Write(int unit, const QByteArray& frame) {
  if (!TUnitTable::IsValidId(unit) || frame.isEmpty()) return;
  try {
    TUnitStruct& record = units_[unit];
    switch (record.channel) {
      case kChannelTcp: {
        QTcpSocket* connection = record.connection.data();
        const bool sent = connection && connection->state() == QAbstractSocket::ConnectedState &&
                          connection->write(frame) == frame.size();
        if (!sent) {
          log_.LogCommand(QStringLiteral("[Unit %1] [Account %2] [-= Cannot send Cmd, cause Unit is not "
                                         "connected or disconnected already =-]")
                              .arg(UnitIdText(unit), record.account),
                          unit);
        }
        break;
      }
      case kChannelUdp:
        if (udp_) SendDatagram(frame, record.address, record.port);
        break;
      default:
        break;  // no way back to SMS units or units of unknown route
    }
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("SendToUnit"), e);
  }
}

// Qt's datagram path (an address object from the text, a sendmsg with control data) cost more than
// the system's send of an ACK itself; QUdpSocket keeps no queue of datagrams that this could pass.
// A route that is not a plain dotted address, and anything the system refuses, goes through the
// socket as before, which reports it.
void TPanelTransport::SendDatagram(const QByteArray& frame, const QString& address, int port) {
  sockaddr_in to{};
  if (quint32 value = 0; ReadDottedIPv4(address, value)) {
    to.sin_addr.s_addr = htonl(value);
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    const ssize_t sent = ::sendto(int(udp_->socketDescriptor()), frame.constData(), size_t(frame.size()), MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent == frame.size()) return;
  }
  if (IsValidIP(address)) udp_->writeDatagram(frame, QHostAddress(address.trimmed()), quint16(port));
}

void TPanelTransport::SendAnswer(int unit, const QByteArray& answer, const char* place, bool isAck) {
  try {
    Write(unit, answer);
    if (isAck) {
      if (settings_.FullLog) {
        log_.LogSystem(QStringLiteral("[Unit %1] Send ACK: %2").arg(UnitIdText(unit), Hex(answer)), unit, 0);
      }
    } else {
      log_.LogSystem(QStringLiteral("[Unit %1] Send NACK: %2").arg(UnitIdText(unit), Hex(answer)), -1, 0);
    }
  } catch (const std::exception& e) {
    log_.ReportError(QString::fromLatin1(place), e);
  }
}

void TPanelTransport::SendACK(int unit, const QByteArray& received) {
  if (received.size() <= 7) return;
  SendAnswer(unit, BuildAckFrame(received, clock_.now()), "SendACK", true);
}

void TPanelTransport::SendNACK(int unit, const QByteArray& received) {
  if (received.size() <= 7) return;
  SendAnswer(unit, BuildNackFrame(received, clock_.now()), "SendNACK", false);
}

void TPanelTransport::NoteUnitOfConnection(QTcpSocket* connection, int unit) {
  if (connection) connection->setProperty(kUnitProperty, unit);
}

int TPanelTransport::FindUnitBySocket(const QTcpSocket* connection) const {
  if (!connection) return -1;
  bool noted = false;
  const int unit = connection->property(kUnitProperty).toInt(&noted);
  if (!noted || !TUnitTable::IsValidId(unit) || units_[unit].connection.data() != connection) return -1;
  return unit;
}

}  // namespace portiva
