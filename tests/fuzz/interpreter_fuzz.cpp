// The message interpreter on arbitrary frames, as units and the SMS intake hand them over: a whole
// receiver core in a scratch data folder (database, logs, settings), each input given to
// TReceiverCore::ProcessFrame (validation, the frame type's handler, the answer, the record update),
// then the Qt events it left behind are processed.
//
// Input: a flags byte, then the frame.
//   bits 0-1  0 the frame as it is; 1 the frame with its check byte appended; 2 and 3 the frame
//             encrypted under the receiver's key in cipher mode 1 or 2 (marker set, check byte
//             appended), so that mutations reach the handlers;
//   bits 2-3  channel: UDP (0, 1) answered to a loopback socket of this program, TCP (2) over a
//             real connection accepted by the core, SMS (3) from a phone number;
//   bit 4     FullLog;  bit 5 station link up;  bit 6 Contact ID line protocol at the station;
//   bit 7     the clock jumps 10 minutes (else 1 second) before the frame.
#include "common/byte_text.h"
#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/receiver_core.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/station_output.h"
#include "receiver/panel/vmpc_cipher.h"
#include "receiver/registry/unit_struct.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <memory>

namespace {

using namespace portiva;

const QString kKey = QStringLiteral("B6E2");
constexpr size_t kMaxFrameBytes = 256;  // the longest unit frame is 66 bytes

// A station whose state the input sets; the events it is given are dropped.
class FuzzStation final : public TStationOutput {
 public:
  bool MsLinkUp() const override { return linkUp; }
  bool IsCidLineProtocol() const override { return cidLine; }
  void SendToMs(std::unique_ptr<TAbstractMsData>) override {}
  void Send_CommRestore_ifNeed(int) override {}
  bool linkUp = false;
  bool cidLine = false;
};

void ProcessPendingEvents() {
  QCoreApplication::processEvents();
  // Outside exec() deleteLater() waits for this explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The receiver and the unit-side sockets; lives for the whole run.
struct Receiver {
  TManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds;
  FuzzStation station;
  std::unique_ptr<TReceiverCore> core;
  QUdpSocket unitUdp;      // where UDP answers go
  QTcpSocket unitTcp;      // the unit's end of the TCP connection
  QPointer<QTcpSocket> connection;  // the core's end
  QString tcpAddress;
  int tcpPort = 0;

  Receiver() {
    const QString dataDir = fuzz::ScratchDir() + QStringLiteral("/core/");
    QDir().mkpath(dataDir);
    WriteStringToFile(dataDir + QStringLiteral("appSettings.ini"),
                      "[General]\nFullLog=0\n[ReceiverSettings]\nTcpUdpSrvPort=0\nEncryptionKey=" +
                          kKey.toLatin1() + "\n");
    core = std::make_unique<TReceiverCore>(dataDir, clock, sounds, TCoreOutlets{.station = &station},
                                           TReceiverTimings{.commandWatchdogMs = 1});
    fuzz::Require(core->Start() && unitUdp.bind(QHostAddress::LocalHost, 0), "the receiver starts");
    // The core's end of a TCP connection, taken from the first frame it receives over it.
    QObject::connect(&core->transport(), &TPanelTransport::frameReceived,
                     [this](int channel, QTcpSocket* socket, const QByteArray&, int port, const QString& address) {
                       if (channel != kChannelTcp) return;
                       connection = socket;
                       tcpAddress = address;
                       tcpPort = port;
                     });
  }

  // A live TCP connection to the core; the core closes it at times (e.g. after unit 0000's answer).
  bool EnsureConnection() {
    if (connection && connection->state() == QAbstractSocket::ConnectedState) return true;
    unitTcp.abort();
    unitTcp.connectToHost(QHostAddress::LocalHost, core->transport().tcpPort());
    if (!unitTcp.waitForConnected(3000)) return false;
    unitTcp.write(AddFrameCrc(QByteArray::fromHex("230000010F0F0F0F")));  // a ping from unit FFFF
    const QDeadlineTimer deadline(3000);
    connection.clear();
    while (!connection && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return !connection.isNull();
  }

  void Drain() {
    while (unitUdp.hasPendingDatagrams()) unitUdp.receiveDatagram();
    unitTcp.readAll();
  }
};

Receiver& TheReceiver() {
  static auto* receiver = new Receiver;  // never destroyed: the process ends with it
  return *receiver;
}

QByteArray FrameFromInput(uint8_t how, QByteArray frame) {
  switch (how) {
    case 0:
      return frame;
    case 1:
      return AddFrameCrc(std::move(frame));
    default: {
      if (frame.size() < 4) return AddFrameCrc(std::move(frame));
      QByteArray head = frame.left(4);
      head[1] = 1;
      return AddFrameCrc(head + DoEnc(how - 1, QByteArrayView(frame).sliced(4), head.mid(2, 2), DeHex(kKey)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnsureApplication();
  TheReceiver();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxFrameBytes + 1) return 0;
  Receiver& r = TheReceiver();
  const uint8_t flags = data[0];
  const QByteArray frame = FrameFromInput(flags & 3, QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
  const int channel = (flags >> 2) & 3;
  r.core->settings().FullLog = (flags & 0x10) != 0;
  r.station.linkUp = (flags & 0x20) != 0;
  r.station.cidLine = (flags & 0x40) != 0;
  r.clock.advanceMs((flags & 0x80) != 0 ? 600'000 : 1000);

  if (channel == 3) {
    r.core->ProcessFrame(kChannelSms, nullptr, frame, 0, QStringLiteral("+37060000001"));
  } else if (channel == 2 && r.EnsureConnection()) {
    r.core->ProcessFrame(kChannelTcp, r.connection.data(), frame, r.tcpPort, r.tcpAddress);
  } else {
    r.core->ProcessFrame(kChannelUdp, nullptr, frame, r.unitUdp.localPort(), QStringLiteral("127.0.0.1"));
  }
  ProcessPendingEvents();
  r.Drain();
  return 0;
}
