#pragma once
// Which errors of an open serial port mean that the device is gone (unplugged USB adapter, closed
// pseudo-terminal) or no longer usable: the link is closed and opened again later. Pure function.

#include <QSerialPort>

namespace portiva {

inline bool IsSerialLinkLost(QSerialPort::SerialPortError error) {
  switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
      return true;
    default:  // NoError, OpenError, NotOpenError, TimeoutError and the settings errors
      return false;
  }
}

}  // namespace portiva
