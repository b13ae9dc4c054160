// What outside parties cannot do to the receiver's main thread and disk: event sounds, a burst of
// wrong viewer logins and megabytes of junk on a panel connection, each while units talk to the
// receiver over loopback. Every unit frame is still answered; the log grows by a bounded amount.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <atomic>
#include <thread>
#include <vector>

#include "common/msg_creator.h"
#include "receiver/ui/wav_event_sounds.h"
#include "receiver/viewer_service/viewer_users.h"
#include "tests/fault/load_fixture.h"

namespace portiva {
namespace {

using test::UnitPeer;

// The real event sounds, counting what was asked of them.
class CountedSounds final : public TEventSounds {
 public:
  explicit CountedSounds(TWavEventSounds& sounds) : sounds_(sounds) {}
  void PlayEventSound(int index) override {
    ++asked;
    sounds_.PlayEventSound(index);
  }
  void PlayEventSoundAlways(int index) override {
    ++asked;
    sounds_.PlayEventSoundAlways(index);
  }
  int asked = 0;

 private:
  TWavEventSounds& sounds_;
};

qint64 FolderBytes(const QString& folder) {
  qint64 total = 0;
  QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) total += QFileInfo(files.next()).size();
  return total;
}

class StallFaultTest : public test::FaultReceiverTest {
 protected:
  // A first event from each of the units, one after the other over one connection: every one is
  // answered with its own ACK.
  void ExpectEventsAnswered(UnitPeer& peer, int firstUnit, int units) {
    for (int unit = firstUnit; unit < firstUnit + units; ++unit) {
      const quint16 frameId = quint16(0x100 + unit);
      const QByteArray event = unitsim::SealFrame(
          unitsim::CidEventFrame(unit, frameId, test::kFaultNow, "1234", {'1', "130", "01", "003"}), {});
      ASSERT_EQ(test::HexText(peer.Exchange(event)), test::HexText(test::ExpectedAck(unit, frameId))) << unit;
    }
  }
};

TEST_F(StallFaultTest, UnitsAreAnsweredWhileEventSoundsPlay) {
  TSettings& settings = GetSettings();
  TWavEventSounds wav(settings);
  wav.Load();
  CountedSounds sounds(wav);
  QStringList soundErrors;
  wav.SetErrorReport([&soundErrors](const QString& place, const std::exception*) { soundErrors << place; });
  ASSERT_TRUE(StartReceiver("[General]\nPlaySounds=1\n", &sounds));
  ASSERT_TRUE(settings.PlaySounds);

  auto udp = UnitPeer::Udp(core().transport().udpPort());
  auto tcp = UnitPeer::Tcp(PanelPort());
  ASSERT_TRUE(udp && tcp);
  ExpectEventsAnswered(*udp, 0x0100, 150);
  ExpectEventsAnswered(*tcp, 0x0300, 150);
  EXPECT_GE(sounds.asked, 300) << "every first event asked for a sound";
  // A machine without an audio output says so once.
  EXPECT_LE(soundErrors.size(), 1);
}

TEST_F(StallFaultTest, UnitsAreAnsweredWhileABurstOfWrongLoginsArrives) {
  constexpr int kLogins = 200;
  TViewerUsers users;
  users.Add(QStringLiteral("operator"), QStringLiteral("n1ghtShift"));
  ASSERT_TRUE(users.Save(TViewerUsers::FileName(dataDir_)));
  ASSERT_TRUE(StartReceiver("[ViewerSettings]\nUseViewerAuth=1\n"));
  QStringList lines;
  QObject::connect(&core().log(), &TReceiverLog::systemMemoLine, [&lines](const QString& line) { lines << line; });

  // Each wrong login on a connection of its own, all written at once from a thread of their own.
  const QByteArray wrong = TMsgCreator("Viewer1", "operator", "guess").RegistrationMessage();
  std::atomic<int> sent{0};
  std::thread burst([port = ViewerPort(), &wrong, &sent] {
    std::vector<int> fds;
    for (int i = 0; i < kLogins; ++i) {
      const int fd = test::posix::StartConnect(port);
      if (fd < 0) continue;
      fds.push_back(fd);
    }
    for (int fd : fds) {
      for (int tries = 0; tries < 200; ++tries) {
        if (::send(fd, wrong.constData(), size_t(wrong.size()), MSG_NOSIGNAL) == wrong.size()) {
          ++sent;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the connect is still under way
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int fd : fds) ::close(fd);
  });
  struct Join {
    std::thread& thread;
    ~Join() { thread.join(); }
  } join{burst};

  auto tcp = UnitPeer::Tcp(PanelPort());
  ASSERT_TRUE(tcp);
  ExpectEventsAnswered(*tcp, 0x0100, 100);
  ASSERT_TRUE(test::RunEventLoopUntil([&] { return !lines.filter(QStringLiteral("Too many failed logins")).isEmpty(); },
                                      20000));
  ExpectEventsAnswered(*tcp, 0x0200, 20);
  // Five passwords were checked (each logged); the rest were refused unchecked, in one line.
  EXPECT_EQ(lines.filter(QStringLiteral("Wrong password or user [operator]! IP:[127.0.0.1].")).size(), 5);
  const QStringList blocked = lines.filter(QStringLiteral("Too many failed logins from IP:[127.0.0.1]"));
  ASSERT_EQ(blocked.size(), 1);
  EXPECT_TRUE(blocked[0].endsWith(QStringLiteral("its connections are closed for 60 s."))) << blocked[0].toStdString();
  EXPECT_GT(sent.load(), 5);
}

TEST_F(StallFaultTest, MegabytesOfJunkOnAPanelConnectionLeaveAnswersAndABoundedLog) {
  constexpr qint64 kJunk = 4 << 20;
  ASSERT_TRUE(StartReceiver());
  auto tcp = UnitPeer::Tcp(PanelPort());
  ASSERT_TRUE(tcp);
  ExpectEventsAnswered(*tcp, 0x0100, 1);
  core().log().WaitUntilWritten();
  const qint64 before = FolderBytes(dataDir_ + QStringLiteral("Log"));

  QStringList lines;
  QObject::connect(&core().log(), &TReceiverLog::systemMemoLine, [&lines](const QString& line) { lines << line; });
  QTcpSocket junk;
  junk.connectToHost(QHostAddress::LocalHost, PanelPort());
  ASSERT_TRUE(junk.waitForConnected(3000));
  const quint16 junkPort = junk.localPort();
  QByteArray bytes(kJunk, '\0');
  for (qint64 i = 0; i < kJunk; ++i) bytes[i] = char(0x80 | (i * 7 % 113));
  junk.write(bytes);
  ASSERT_TRUE(test::RunEventLoopUntil([&] { return junk.bytesToWrite() == 0; }, 20000));
  junk.disconnectFromHost();
  // The receiver has read every byte once it has seen the close.
  ASSERT_TRUE(test::RunEventLoopUntil(
      [&] { return !lines.filter(QStringLiteral("TCP Disconnected from 127.0.0.1:%1").arg(junkPort)).isEmpty(); },
      20000));
  ExpectEventsAnswered(*tcp, 0x0200, 20);
  // The repeats of the last second are written with their count.
  ASSERT_TRUE(test::RunEventLoopUntil([&] { return !lines.filter(QStringLiteral(" times)")).isEmpty(); }, 5000));
  core().log().WaitUntilWritten();

  const QStringList errors = lines.filter(QStringLiteral("Parse Error!!"));
  ASSERT_FALSE(errors.isEmpty());
  for (const QString& line : errors) EXPECT_LT(line.size(), 400) << line.toStdString();
  const qint64 grown = FolderBytes(dataDir_ + QStringLiteral("Log")) - before;
  EXPECT_LT(grown, 256 * 1024) << grown << " bytes of log for " << kJunk << " bytes of junk";
}

}  // namespace
}  // namespace portiva
