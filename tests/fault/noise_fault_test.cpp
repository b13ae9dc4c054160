// Random bytes on every port of the receiver (panel TCP and UDP, viewer, web API) from a thread of
// their own, while real units are answered frame by frame and a real viewer stays served beside them.
#include <QtEndian>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "common/cl_sock.h"
#include "common/link_format.h"
#include "common/msg_creator.h"
#include "common/sock_crc.h"
#include "tests/common/link_peer.h"
#include "tests/fault/load_fixture.h"

namespace portiva {
namespace {

constexpr unsigned kNoiseSeed = 20240305;
constexpr int kNoiseRounds = 400;

// A link header that passes every check and announces `length` bytes.
QByteArray LinkHeader(quint32 length, quint8 type) {
  QByteArray header(link::kHeaderSize, '\0');
  qToBigEndian(length, header.data());
  qToBigEndian(~length, header.data() + link::kComplementOffset);
  header.replace(link::kHeaderCheckOffset, 4, TSockCRC().HeaderCheck(length));
  header[link::kTypeOffset] = char(type);
  return header;
}

struct NoisePorts {
  quint16 panel = 0;
  quint16 viewer = 0;
  quint16 web = 0;
};

// Throws noise until told to stop or the rounds are spent: garbage, cut messages, announced
// lengths that never arrive, connections closed at once or reset. Reproducible from the seed.
class NoiseMaker {
 public:
  NoiseMaker(NoisePorts ports, unsigned seed) : ports_(ports), random_(seed) {
    const sockaddr_in address = test::posix::Loopback(ports_.panel);
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::connect(udp_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  ~NoiseMaker() {
    for (int fd : held_) ::close(fd);
    ::close(udp_);
  }

  // Answers the rounds made.
  int Run(const std::atomic<bool>& stop) {
    int round = 0;
    for (; round < kNoiseRounds && !stop; ++round) {
      switch (Pick(4)) {
        case 0: PanelStream(); break;
        case 1: PanelDatagram(); break;
        case 2: LinkStream(ports_.viewer); break;
        default: LinkStream(ports_.web); break;
      }
    }
    return round;
  }

 private:
  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
  QByteArray Garbage(int maxSize) {
    QByteArray bytes(1 + Pick(maxSize), '\0');
    for (char& byte : bytes) byte = char(Pick(256));
    return bytes;
  }
  // Units the noise pretends to be never share an ID with the real units (0x0201, 0x0202).
  QByteArray CutPing() {
    const QByteArray ping = test::UnitPing(0x7000 + Pick(0x100), quint16(Pick(0x10000)));
    return ping.first(1 + Pick(int(ping.size()) - 1));
  }
  QByteArray CutLinkMessage() {
    const QByteArray message = Pick(2) ? TMsgCreator("Noise").RegistrationMessage()
                                       : TMsgCreator("Noise").CreateDataMsg("Srv", 109, "x")->Data();
    return message.first(1 + Pick(int(message.size()) - 1));
  }

  // A blocking connection with short send and receive timeouts; -1 when it could not be made.
  static int Connect(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const sockaddr_in address = test::posix::Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  void SendAndEnd(int fd, const QByteArray& bytes) {
    if (fd < 0) return;
    if (!bytes.isEmpty()) ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
    switch (Pick(3)) {
      case 0: ::close(fd); break;
      case 1: test::posix::Reset(fd); break;
      default: Hold(fd); break;  // left open, silent, until the end
    }
  }
  void Hold(int fd) {
    if (held_.size() >= 32) {
      ::close(held_.front());
      held_.erase(held_.begin());
    }
    held_.push_back(fd);
  }

  void PanelStream() {
    switch (Pick(4)) {
      case 0: SendAndEnd(Connect(ports_.panel), Garbage(2048)); break;
      case 1: SendAndEnd(Connect(ports_.panel), CutPing()); break;
      case 2: SendAndEnd(Connect(ports_.panel), Garbage(64 * 1024)); break;
      default: SendAndEnd(Connect(ports_.panel), {}); break;
    }
  }
  void PanelDatagram() {
    const QByteArray bytes = Pick(2) ? Garbage(1400) : CutPing();
    ::send(udp_, bytes.constData(), bytes.size(), 0);
  }
  void LinkStream(quint16 port) {
    switch (Pick(5)) {
      case 0: SendAndEnd(Connect(port), Garbage(2048)); break;
      case 1: SendAndEnd(Connect(port), CutLinkMessage()); break;
      // A message announced at the largest length the link takes, or above it, and never finished.
      case 2: SendAndEnd(Connect(port), LinkHeader(link::kMaxMessageLength, link::kTypeData) + Garbage(256)); break;
      case 3: SendAndEnd(Connect(port), LinkHeader(0xFFFFFFF0u, link::kTypeData) + Garbage(256)); break;
      default: SendAndEnd(Connect(port), {}); break;
    }
  }

  NoisePorts ports_;
  std::mt19937 random_;
  int udp_ = -1;
  std::vector<int> held_;
};

class NoiseFaultTest : public test::FaultReceiverTest {
 protected:
  // The last message of the CmdId the viewer got that satisfies ok, waiting for it.
  QByteArray WaitViewer(int cmdId, const std::function<bool(const QByteArray&)>& ok) {
    QByteArray found;
    test::RunEventLoopUntil([&] {
      for (const auto& [cmd, data] : viewerGot_) {
        if (cmd == cmdId && ok(data)) found = data;
      }
      return !found.isNull();
    }, 10'000);
    return found;
  }

  std::vector<std::pair<int, QByteArray>> viewerGot_;
};

TEST_F(NoiseFaultTest, UnitsAndAViewerAreServedWhileEveryPortTakesRandomBytes) {
  ASSERT_TRUE(StartReceiver());
  TClSock viewer(clock_);
  QObject::connect(&viewer, &TClSock::recMsg,
                   [this](const QString&, int proto, const QByteArray& data) { viewerGot_.push_back({proto, data}); });
  viewer.SetAddress(QStringLiteral("127.0.0.1"));
  viewer.SetPort(ViewerPort());
  viewer.SetClient(QStringLiteral("Viewer1"));
  viewer.Open();
  ASSERT_FALSE(WaitViewer(110, [](const QByteArray&) { return true; }).isNull());

  auto udp = test::UnitPeer::Udp(core().transport().udpPort());
  auto tcp = test::UnitPeer::Tcp(PanelPort());
  ASSERT_TRUE(udp && tcp);

  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  int noiseRounds = 0;
  std::thread noise([&, ports = NoisePorts{PanelPort(), ViewerPort(), WebPort()}] {
    noiseRounds = NoiseMaker(ports, kNoiseSeed).Run(stop);
    done = true;
  });
  // A failed assertion below returns early: the noise still stops and its thread is joined.
  struct StopNoise {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~StopNoise() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } stopNoise{stop, noise};
  // The units talk for as long as the noise lasts; the first wrong or missing answer ends the test.
  int rounds = 0;
  for (quint16 frameId = 0x100; !done && rounds < 10'000; frameId += 2, ++rounds) {
    for (auto [peer, unit] : {std::pair{udp.get(), 0x0201}, std::pair{tcp.get(), 0x0202}}) {
      const QByteArray ping = test::UnitPing(unit, frameId);
      ASSERT_EQ(test::HexText(peer->Exchange(ping)), test::HexText(test::ExpectedAck(unit, frameId)))
          << "unit " << unit << " round " << rounds;
      const QByteArray event = unitsim::SealFrame(
          unitsim::CidEventFrame(unit, frameId + 1, test::kFaultNow, "1234", {'1', "130", "01", "003"}), {});
      ASSERT_EQ(test::HexText(peer->Exchange(event)), test::HexText(test::ExpectedAck(unit, frameId + 1)))
          << "unit " << unit << " round " << rounds;
    }
  }
  stop = true;
  noise.join();
  EXPECT_EQ(noiseRounds, kNoiseRounds);
  std::cout << rounds << " unit rounds answered beside " << noiseRounds << " rounds of noise (seed " << kNoiseSeed
            << ")" << std::endl;
  EXPECT_TRUE(tcp->IsConnected());

  // The viewer kept its registration through the noise and still asks and gets: the table
  // holds both real units, the log stream carries their lines. Nobody else registered.
  viewer.Send(QStringLiteral("Srv"), 109, QByteArray());
  EXPECT_FALSE(WaitViewer(110, [](const QByteArray& d) { return d.size() == 10 + 2 * 163; }).isNull());
  EXPECT_FALSE(WaitViewer(10, [](const QByteArray& d) { return d.contains("[Unit 0202]"); }).isNull());
  EXPECT_EQ(app_->viewerLink().service().viewerServer().ClientCount(), 1);
  EXPECT_EQ(app_->viewerLink().service().webServer().ClientCount(), 0);
  viewer.Close();
}

// A header announcing more than the link ever takes is discarded on the spot: the connection is
// not held waiting for (and reserving room for) a message that size, and its next chunk registers.
TEST_F(NoiseFaultTest, ALinkMessageAnnouncedAboveTheLargestIsNotWaitedFor) {
  ASSERT_TRUE(StartReceiver());
  for (const quint32 length : {link::kMaxMessageLength + 1, 0xFFFFFFF0u}) {
    auto peer = test::LinkPeer::Connect(ViewerPort());
    ASSERT_TRUE(peer);
    peer->Write(LinkHeader(length, link::kTypeData) + "tail");
    QTest::qWait(100);  // the header arrives as a chunk of its own
    peer->Register("Viewer1");
    EXPECT_TRUE(peer->WaitReceived(1)) << "announced " << length;
  }
}

}  // namespace
}  // namespace portiva
