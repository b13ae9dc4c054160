#pragma once
// TSerialByteLink: a serial link, 8N1 without flow control at the line's speed (the station's:
// 9600 baud, RTS and DTR on). Main thread only; owns its port.

#include "receiver/station/byte_link.h"

#include <QSerialPort>

namespace portiva {

// How a device wants its serial line.
struct TSerialLine {
  qint32 baudRate = QSerialPort::Baud9600;
  bool raiseRtsDtr = true;  // set RTS and DTR once open
};

class TSerialByteLink final : public TByteLink {
  Q_OBJECT
 public:
  explicit TSerialByteLink(const QString& portName, TSerialLine line = {}, QObject* parent = nullptr);
  ~TSerialByteLink() override;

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
  const TSerialLine line_;
  QSerialPort* port_;  // child
};

}  // namespace portiva
