#pragma once
// MessageInterpreter: what the receiver does with one frame from a unit (ProcessRecMsg): validate,
// log, record the unit's route, answer ACK or NACK. Main thread only, always inside the frame lock;
// borrows the unit table, settings, transport and log, which must outlive it.

#include <QByteArray>
#include <QString>

class QTcpSocket;

namespace portiva {

class PanelTransport;
class ReceiverLog;
class TSettings;
class TUnitTable;

class MessageInterpreter {
 public:
  MessageInterpreter(TUnitTable& units, TSettings& settings, PanelTransport& transport, ReceiverLog& log);
  MessageInterpreter(const MessageInterpreter&) = delete;
  MessageInterpreter& operator=(const MessageInterpreter&) = delete;

  // channel 1 TCP, 2 UDP, 3 SMS; connection only for TCP; port 0 and the phone number for SMS.
  // Never throws: failures are reported with the place "ProcessRecMsg".
  void ProcessRecMsg(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                     const QString& address);

 private:
  void ParseError(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                  const QString& address, const QString& error, const QByteArray& plain);
  void RecordRoute(int unit, int channel, QTcpSocket* connection, int port, const QString& address);

  TUnitTable& units_;
  TSettings& settings_;
  PanelTransport& transport_;
  ReceiverLog& log_;
};

}  // namespace portiva
