#pragma once
// A GSM modem behind a pseudo-terminal pair made by socat, which the fault tests can pull away and
// plug back under the same names: the receiver opens one end, the test's fake modem the other.
// Test thread only; owns the socat process and the modem's end.

#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "tests/receiver/gsm/fake_modem.h"

namespace portiva::test {

class ModemPty {
 public:
  ModemPty()
      : modemEnd_(dir_.path() + QStringLiteral("/modem")), receiverEnd_(dir_.path() + QStringLiteral("/receiver")) {}
  ~ModemPty() { Unplug(); }

  // The receiver's end: a link that follows the pseudo-terminal of the current socat.
  const QString& ReceiverEnd() const { return receiverEnd_; }

  // Starts socat and attaches a new fake modem holding `stored` to the other end.
  bool Plug(const QList<StoredSms>& stored) {
    socat_ = std::make_unique<QProcess>();
    socat_->start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + modemEnd_,
                                            QStringLiteral("pty,raw,echo=0,link=") + receiverEnd_});
    if (!socat_->waitForStarted(5000) ||
        !QTest::qWaitFor([&] { return QFileInfo::exists(modemEnd_) && QFileInfo::exists(receiverEnd_); }, 5000)) {
      return false;
    }
    port_ = std::make_unique<QSerialPort>(modemEnd_);
    if (!port_->open(QIODevice::ReadWrite)) return false;
    modem_ = std::make_unique<FakeModem>();
    modem_->stored = stored;
    modem_->Attach(port_.get());
    return true;
  }

  // The modem goes away: its end closes and socat ends, so the receiver's end hangs up.
  void Unplug() {
    if (port_) port_->close();
    if (socat_) {
      socat_->terminate();
      if (!socat_->waitForFinished(3000)) socat_->kill();
      socat_->waitForFinished(3000);
    }
    port_.reset();
    modem_.reset();
    socat_.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(receiverEnd_); }, 3000)) << "the port stays";
  }

  FakeModem& modem() { return *modem_; }

 private:
  QTemporaryDir dir_;
  const QString modemEnd_;
  const QString receiverEnd_;
  std::unique_ptr<QProcess> socat_;
  std::unique_ptr<QSerialPort> port_;
  std::unique_ptr<FakeModem> modem_;
};

}  // namespace portiva::test
