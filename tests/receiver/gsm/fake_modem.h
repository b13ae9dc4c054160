#pragma once
// Test helper: a GSM modem written for the tests. It reads AT commands from a socket or a serial
// port (or, with no device attached, takes them by hand through Take), records them and answers the way a modem in text mode does ("\r\n<line>\r\n"), with an SMS
// store for listings and deletions; any command's answer can be replaced, or left out (silence).

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QStringList>

#include <utility>

namespace portiva::test {

struct StoredSms {
  QString index;
  QString sender;
  QString text;
  QString status = QStringLiteral("REC UNREAD");
};

class FakeModem {
 public:
  // The device is borrowed and must outlive the modem's use of it.
  void Attach(QIODevice* device) {
    device_ = device;
    QObject::connect(device, &QIODevice::readyRead, device, [this] { OnData(); });
  }
  bool attached() const { return device_ != nullptr; }

  // With no device attached the bytes wait for TakeOutput.
  void SendRaw(const QByteArray& bytes) {
    if (!device_) {
      output_ += bytes;
      return;
    }
    device_->write(bytes);
    Flush();
  }
  void SendLine(const QString& line) { SendRaw("\r\n" + line.toLatin1() + "\r\n"); }

  // Without a device: what the driver wrote goes in, the modem's answer comes out.
  QByteArray Take(const QByteArray& written) {
    Receive(written);
    return TakeOutput();
  }
  QByteArray TakeOutput() { return std::exchange(output_, {}); }

  int Count(const QString& command) const { return int(received.count(command)); }

  QStringList received;                 // every command, in order, without its CR LF
  QHash<QString, QStringList> answers;  // replaced answers; an empty list means no answer at all
  QList<StoredSms> stored;
  QString modemName = QStringLiteral("FAKE MODEM CO");
  QString copsAnswer = QStringLiteral("+COPS: 0,0,\"TestNet\"");
  QString csqAnswer = QStringLiteral("+CSQ: 23,99");

 private:
  void Flush() {
    // A serial port writes from the event loop; push the bytes out now so answers keep their order.
    if (auto* waiting = device_; waiting->bytesToWrite() > 0) waiting->waitForBytesWritten(1000);
  }

  void OnData() { Receive(device_->readAll()); }

  void Receive(const QByteArray& bytes) {
    buffer_ += bytes;
    for (qsizetype end = buffer_.indexOf("\r\n"); end >= 0; end = buffer_.indexOf("\r\n")) {
      const QString command = QString::fromLatin1(buffer_.left(end));
      buffer_.remove(0, end + 2);
      received << command;
      Answer(command);
    }
  }

  void Answer(const QString& command) {
    if (answers.contains(command)) {
      for (const QString& line : answers.value(command)) SendLine(line);
      return;
    }
    QStringList lines;
    if (command == QLatin1String("AT+CGMI")) {
      lines << modemName;
    } else if (command == QLatin1String("AT+COPS?")) {
      lines << copsAnswer;
    } else if (command == QLatin1String("AT+CSQ")) {
      lines << csqAnswer;
    } else if (command == QLatin1String("AT+CMGL=\"ALL\"")) {
      for (const StoredSms& sms : stored) {
        lines << QStringLiteral("+CMGL: %1,\"%2\",\"%3\",,\"24/03/05,14:07:09+08\"").arg(sms.index, sms.status, sms.sender)
              << sms.text;
      }
    } else if (command.startsWith(QLatin1String("AT+CMGD="))) {
      const QString index = command.mid(8);
      stored.removeIf([&](const StoredSms& sms) { return sms.index == index; });
    }
    lines << QStringLiteral("OK");
    QByteArray bytes;
    for (const QString& line : lines) bytes += "\r\n" + line.toLatin1() + "\r\n";
    SendRaw(bytes);
  }

  QIODevice* device_ = nullptr;
  QByteArray buffer_;
  QByteArray output_;
};

}  // namespace portiva::test
