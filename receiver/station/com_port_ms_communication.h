#pragma once
// TComPortMsCommunication: the serial link to the monitoring station, 9600 baud 8N1, no flow
// control, RTS and DTR on. Main thread only; owns its port.

#include "receiver/station/ms_communication.h"

#include <QSerialPort>

namespace portiva {

class TComPortMsCommunication final : public TAbstractMsCommunication {
  Q_OBJECT
 public:
  explicit TComPortMsCommunication(const QString& portName, QObject* parent = nullptr);
  ~TComPortMsCommunication() override;

  QString PortName() const { return portName_; }

  bool IsOpen() const override;
  // Opens the port when closed; reports "opened" also when it was open already.
  void Open() override;
  void Close() override;
  void Send(const QByteArray& text) override;

 private:
  void ActivatePort();
  void OnReadyRead();
  // A port that fails once open is closed and reported as the link's error.
  void OnPortError(QSerialPort::SerialPortError fault);

  const QString portName_;
  QSerialPort* port_;  // child
};

}  // namespace portiva
