#pragma once
// TPanelTransport: the units' TCP listener and UDP server on one port, the sends back over a unit's
// recorded route, ACK/NACK, and the hold that keeps a unit's frames behind an answer that waits.
// Main thread only; borrows the unit table, AllDevices, the settings, the clock and the log, which
// must outlive it; owns the listener, the UDP socket and connections.

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class QTcpSocket;
class QUdpSocket;

namespace portiva {

class TClock;
class TReceiverLog;
class TPeerResetProbe;
class TSlicedTcpServer;
class TSettings;
class TUnitTable;

class TPanelTransport : public QObject {
  Q_OBJECT
 public:
  // Datagrams taken per event-loop turn; the rest wait in the socket, which signals again on the
  // next turn, so that timers, ACKs after the journal's sync and the window get their turn between.
  static constexpr int kDatagramsPerTurn = 64;

  TPanelTransport(TUnitTable& units, TSettings& settings, const TClock& clock, TReceiverLog& log,
                  QObject* parent = nullptr);
  ~TPanelTransport() override;

  // Opens (or reopens) the TCP listener and the UDP server on the port; every accepted connection
  // is dropped first. Port 0 takes any free TCP port and binds UDP to the same number. Failures
  // are reported with the place "DoActivateTCP/UDPSrvPort"; the receiver runs on without them.
  void DoActivateTCPUDPSrvPort(quint16 port);
  // Closes the listener (all unit connections drop) and frees the UDP server.
  void Close();
  quint16 tcpPort() const;  // 0 when not listening
  quint16 udpPort() const;

  // Sends a finished frame over the unit's route: its TCP connection, a UDP datagram to its
  // address and port, or nothing for SMS and unknown routes. Held while the unit's sends are held.
  void SendToUnit(int unit, const QByteArray& frame);
  // While the ACK of a unit's event frame waits for the event journal's disk sync, the commands
  // that frame set off wait behind it: the unit gets its answer first, as without the wait. Holds
  // nest; ACK and NACK are never held; the last release sends the held frames in their order.
  void HoldSends(int unit);
  void ReleaseSends(int unit);
  // Acknowledge a received plain frame longer than 7 bytes (frame ID and unit ID echoed).
  void SendACK(int unit, const QByteArray& received);
  void SendNACK(int unit, const QByteArray& received);
  // Notes that the unit's frames now come over the connection (the record's connection is set by
  // the caller), so that FindUnitBySocket finds it without walking every unit.
  static void NoteUnitOfConnection(QTcpSocket* connection, int unit);
  // The unit last noted for the connection while its record still holds it; -1 when none. When
  // 1,000 units closed at once, a walk of every unit per connection held the loop for 150 ms.
  int FindUnitBySocket(const QTcpSocket* connection) const;

 signals:
  // One received frame: channel 1 TCP (connection set) or 2 UDP (connection null). Each TCP read
  // and each datagram is exactly one frame. Connected to the interpreter, which takes the frame lock.
  void frameReceived(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                     const QString& address);

 private:
  void ServerSocket1ClientConnect();
  void ServerSocket1ClientRead(QTcpSocket* connection);
  void ServerSocket1ClientDisconnect(QTcpSocket* connection, const QString& address, int port);
  void ServerSocket1ClientError(QTcpSocket* connection, const TPeerResetProbe& probe,
                                QAbstractSocket::SocketError error, const QString& address, int port);
  void IdUDPServer1UDPRead();
  void ReportListenFailure(const QString& why);
  void SendAnswer(int unit, const QByteArray& answer, const char* place, bool isAck);
  void Write(int unit, const QByteArray& frame);
  void SendDatagram(const QByteArray& frame, const QString& address, int port);

  TUnitTable& units_;
  TSettings& settings_;
  const TClock& clock_;
  TReceiverLog& log_;
  std::unique_ptr<TSlicedTcpServer> server_;   // ServerSocket1; parent of the accepted connections
  std::unique_ptr<QUdpSocket> udp_;      // IdUDPServer1
  std::vector<char> datagramBuffer_ = std::vector<char>(65536);  // holds any UDP payload whole
  struct Held {
    int holds = 0;
    std::vector<QByteArray> frames;
  };
  std::unordered_map<int, Held> held_;  // by unit
};

}  // namespace portiva
