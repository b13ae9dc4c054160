#include "receiver/station/serial_byte_link.h"

#include <QSerialPort>

#include "receiver/station/serial_link_error.h"

#include <exception>

namespace portiva {

TSerialByteLink::TSerialByteLink(const QString& portName, TSerialLine line, QObject* parent)
    : TByteLink(TMsCommunicationTypeEnum::COM, parent),
      portName_(portName),
      line_(line),
      port_(new QSerialPort(portName, this)) {
  port_->setBaudRate(line.baudRate);
  port_->setDataBits(QSerialPort::Data8);
  port_->setParity(QSerialPort::NoParity);
  port_->setStopBits(QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  connect(port_, &QSerialPort::readyRead, this, &TSerialByteLink::OnReadyRead);
  connect(port_, &QSerialPort::errorOccurred, this, &TSerialByteLink::OnPortError);
}

TSerialByteLink::~TSerialByteLink() {
  port_->disconnect(this);
  port_->close();
}

bool TSerialByteLink::IsOpen() const { return port_->isOpen(); }

void TSerialByteLink::ActivatePort() {
  if (port_->isOpen()) return;
  if (!port_->open(QIODevice::ReadWrite) || !line_.raiseRtsDtr) return;
  // Lines some converters and pseudo-terminals lack: the port is usable without them.
  port_->setRequestToSend(true);
  port_->setDataTerminalReady(true);
}

void TSerialByteLink::Open() {
  try {
    ActivatePort();
  } catch (const std::exception&) {
    emit error(QStringLiteral("[COM] !!! CAN NOT OPEN SERIAL PORT %1").arg(portName_), -1, port_->errorString());
    return;
  }
  if (port_->isOpen()) {
    emit opened(QStringLiteral("[COM] Port %1 opened").arg(portName_));
  } else {
    emit error(QStringLiteral("[COM] !! CAN NOT OPEN SERIAL PORT %1").arg(portName_), -1, port_->errorString());
  }
}

void TSerialByteLink::Close() {
  if (port_->isOpen()) {
    port_->flush();
    port_->close();
  }
  emit closed(QStringLiteral("[COM] disconnected. Port [%1] closed").arg(portName_));
}

void TSerialByteLink::Send(const QByteArray& text) {
  if (!port_->isOpen()) return;
  port_->write(text);
  DebugSent(text, QLatin1StringView("[COM]"));
}

void TSerialByteLink::OnReadyRead() {
  Deliver(port_->readAll(), QLatin1StringView("[COM]"));
}

void TSerialByteLink::OnPortError(QSerialPort::SerialPortError fault) {
  // Errors while opening are reported by Open; only an open port that fails is closed here, so
  // that IsOpen turns false and the reconnect timer opens it again once the device is back.
  if (!port_->isOpen() || !IsSerialLinkLost(fault)) return;
  const QString why = port_->errorString();
  port_->clearError();
  port_->close();
  emit error(QStringLiteral("[COM] !! SERIAL PORT %1 FAILED: %2").arg(portName_, why), -1, why);
}

}  // namespace portiva
