#pragma once
// The monitoring-station stand-in: takes the receiver's connection (TCP listener or a serial
// device), prints every line or frame decoded, answers it (ACK, NAK or nothing) and can send
// requests of its own. Main thread; owns its server, sockets, port and timers.

#include <QObject>
#include <QSerialPort>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <optional>
#include <memory>

namespace portiva::stationsim {

struct TStationSimOptions {
  enum class Protocol { Cid, Sia };
  enum class Answer { Ack, Nak, Silent };
  Protocol protocol = Protocol::Cid;
  Answer answer = Answer::Ack;
  int tcpPort = -1;       // listen here (0: any free port, printed)
  QString serialDevice;   // or read this device
  int baud = 9600;
  QByteArray request;     // sent on each connection, then every requestEveryMs (0: once)
  int requestEveryMs = 0;
  bool help = false;
};

std::optional<TStationSimOptions> ParseStationSimArguments(const QStringList& args, QString* error);
QString StationSimUsage();
// "\x06", "\r", "\n", "\t", "\\" in a request text become their bytes.
QByteArray UnescapeRequest(const QString& text);

class TStationSim : public QObject {
  Q_OBJECT
 public:
  using Printer = std::function<void(const QString&)>;
  TStationSim(const TStationSimOptions& options, Printer print, QObject* parent = nullptr);
  bool Start();

 private:
  void Attach(QIODevice* device, const QString& peer);
  void OnData(QIODevice* device, QByteArray& buffer);

  TStationSimOptions options_;
  Printer print_;
  QTcpServer server_;
  std::unique_ptr<QSerialPort> serial_;
  QTimer requestTimer_;
  QList<QIODevice*> devices_;
};

}  // namespace portiva::stationsim
