// The event journal under faults, with real files and processes on loopback: the receiver program
// killed with SIGKILL at random moments while a unit sends events and the station is silent or
// slow, 20 rounds, after which every event a unit saw acknowledged reaches the station and
// `portiva --events` prints them; the station's answers, written in batches, all on disk after a
// clean close, while after SIGKILL the events of the lost batch go once more; the unit database's
// last test times, written in batches, all on disk after a clean close and at most a batch behind
// after SIGKILL; a storm of 100,000 events while the station is away, all delivered in order per
// unit; and a journal on a full filesystem, which stops acknowledgements with an error line until
// space returns.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <map>
#include <optional>
#include <set>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/registry/db_format.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/station/event_journal.h"
#include "receiver/station/ms_station_link.h"
#include "tests/fault/load_fixture.h"
#include "tools/stationsim/station_decode.h"
#include "tools/unitsim/unit_frames.h"

namespace portiva {
namespace {

// A free loopback port at this moment (the listener that found it is closed again).
quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// A Contact ID station on a fixed port: records and acknowledges every event line (resends
// included) unless told to stay silent, when it takes lines without a word.
class JournalStation {
 public:
  explicit JournalStation(quint16 port) : port_(port) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { OnData(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        buffers_[s].clear();
      }
    });
  }
  bool Listen() { return server_.listen(QHostAddress::LocalHost, port_); }
  void SetSilent(bool silent) { silent_ = silent; }
  // Acknowledges only that many more lines, then stays silent (-1: no limit).
  void LimitAcks(int count) { acksLeft_ = count; }
  // Holding, the station keeps its answer to the line in hand until Release.
  void Hold() { holding_ = true; }
  void Release() {
    holding_ = false;
    if (!held_) return;
    Acknowledge(held_, heldText_);
    held_ = nullptr;
  }

  // "<account> <event> <group><zone>" of every line acknowledged, resends included.
  QStringList events;
  // The same of every line received, acknowledged or not.
  QStringList heard;

 private:
  void OnData(QTcpSocket* s) {
    QByteArray& buffer = buffers_[s];
    buffer += s->readAll();
    for (const QByteArray& piece : stationsim::TakeCidLines(buffer)) {
      const stationsim::TCidLine line = stationsim::DecodeCidLine(piece);
      if (line.heartbeat || !line.valid) continue;
      const QString text = line.account + ' ' + line.qualifiedEvent + ' ' + line.group + line.zone;
      heard << text;
      if (holding_) {
        held_ = s;
        heldText_ = text;
        continue;
      }
      Acknowledge(s, text);
    }
  }
  void Acknowledge(QTcpSocket* s, const QString& text) {
    if (silent_ || acksLeft_ == 0) return;
    if (acksLeft_ > 0) --acksLeft_;
    events << text;
    s->write("\x06");
  }

  const quint16 port_;
  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  bool silent_ = false;
  int acksLeft_ = -1;
  bool holding_ = false;
  QPointer<QTcpSocket> held_;
  QString heldText_;
};

// The event a unit sends as number `n`: group and zone carry the number, so every one differs.
unitsim::TSimulatedCidEvent NumberedEvent(int n) {
  const QByteArray digits = QByteArray::number(n).rightJustified(5, '0');
  return {'1', "130", digits.left(2), digits.mid(2)};
}
QString StationText(const QByteArray& account, int n) {
  return QString::fromLatin1(account) + " E130 " + QString::fromLatin1(QByteArray::number(n).rightJustified(5, '0'));
}

// The settings of a receiver child: its panel port, a Contact ID station on loopback at
// `stationPort` paced by `pacingMs` (MsgInvToMonitSoft; none: the default), no viewer ports.
void WriteReceiverSettings(const QString& dir, quint16 panelPort, quint16 stationPort,
                           std::optional<int> pacingMs = std::nullopt) {
  QString text = QStringLiteral(
                     "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n"
                     "[ReceiverSettings]\nTcpUdpSrvPort=%1\n"
                     "[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=%2\n"
                     "MsProtocol=AdemcoCid\nPingInvToMonitSoft=0\n")
                     .arg(panelPort)
                     .arg(stationPort);
  if (pacingMs) text += QStringLiteral("MsgInvToMonitSoft=%1\n").arg(*pacingMs);
  WriteStringToFile(dir + "/appSettings.ini", text.toUtf8());
}

QString Receiver() { return QStringLiteral(PORTIVA_BIN_DIR "/portiva"); }

// The receiver program, headless on the folder, once its panel port takes connections.
void StartReceiverProgram(QProcess& process, const QString& dir, quint16 panelPort) {
  process.start(Receiver(), {"--headless", "--data-dir", dir});
  ASSERT_TRUE(process.waitForStarted(5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, panelPort);
        return probe.waitForConnected(100);
      },
      10000));
}

TEST(JournalKillTest, EveryAcknowledgedEventReachesTheStationWhateverMomentTheReceiverIsKilled) {
  QTemporaryDir dir;
  const quint16 panelPort = FreePort();
  const quint16 stationPort = FreePort();
  WriteReceiverSettings(dir.path(), panelPort, stationPort, 100);
  JournalStation station(stationPort);
  ASSERT_TRUE(station.Listen());
  const QByteArray account = "4321";
  std::set<QString> acknowledged;
  int next = 0;
  QRandomGenerator random(20261213);

  const auto startReceiver = [&](QProcess& process) { StartReceiverProgram(process, dir.path(), panelPort); };

  for (int round = 0; round < 20; ++round) {
    // Silent in most rounds, so events are waiting when the kill comes; slow (paced) otherwise.
    station.SetSilent(random.bounded(3) != 0);
    QProcess receiver;
    startReceiver(receiver);
    auto unit = test::UnitPeer::Tcp(panelPort);
    ASSERT_NE(unit, nullptr);
    QTimer::singleShot(int(random.bounded(400)), &receiver, [&receiver] { receiver.kill(); });  // SIGKILL
    for (int sent = 0; sent < 10 && receiver.state() == QProcess::Running; ++sent, ++next) {
      const quint16 frameId = quint16(next + 1);
      const QByteArray frame =
          unitsim::SealFrame(unitsim::CidEventFrame(1, frameId, test::kFaultNow, account, NumberedEvent(next)), {});
      // The child stamps its answers with its own clock: type, frame ID and check byte are compared.
      const unitsim::TReceiverFrame answer = unitsim::ReadReceiverFrame(unit->Exchange(frame, 1000), {});
      if (answer.type == 0x01 && answer.frameId == frameId && answer.crcOk) {
        acknowledged.insert(StationText(account, next));
      }
    }
    receiver.kill();
    if (receiver.state() != QProcess::NotRunning) {
      ASSERT_TRUE(receiver.waitForFinished(5000));
    }
  }
  ASSERT_GT(acknowledged.size(), 20u) << "the rounds must leave events to check";

  station.SetSilent(false);
  QProcess receiver;
  startReceiver(receiver);
  const auto delivered = [&] {
    for (const QString& event : acknowledged) {
      if (!station.events.contains(event)) return false;
    }
    return true;
  };
  EXPECT_TRUE(QTest::qWaitFor(delivered, 60000));
  for (const QString& event : acknowledged) EXPECT_TRUE(station.events.contains(event)) << event.toStdString();

  // The history is readable while the receiver runs: every acknowledged event is there as delivered.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QProcess history;
        history.start(Receiver(), {"--events", "--data-dir", dir.path(), "--pending"});
        return history.waitForFinished(10000) && history.exitCode() == 0 && history.readAllStandardOutput().isEmpty();
      },
      20000));
  QProcess history;
  history.start(Receiver(), {"--events", "--data-dir", dir.path(), "--account", QString::fromLatin1(account)});
  ASSERT_TRUE(history.waitForFinished(10000));
  EXPECT_EQ(history.exitCode(), 0) << history.readAllStandardError().toStdString();
  const QStringList lines = QString::fromUtf8(history.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  EXPECT_GE(lines.size(), int(acknowledged.size()));
  for (const QString& line : lines) {
    EXPECT_TRUE(line.contains(QStringLiteral("[Account %1]").arg(QString::fromLatin1(account))));
    EXPECT_TRUE(line.endsWith("delivered (ACK)")) << line.toStdString();
  }
  receiver.terminate();
  ASSERT_TRUE(receiver.waitForFinished(10000));
}

// The station's answers reach the journal in short batches (or with a group of units' events).
// A clean close writes the batch still waiting, so nothing the station acknowledged goes to it
// again after a restart; a SIGKILL may lose that batch, and then its events go again (at least
// once), but none is lost. The units' events are all in first, so that no group of theirs takes
// the last answers along; the station then answers all but the last event: its line proves the
// answer before it was taken in, and it is the one event that must go again either way.
TEST(JournalKillTest, StationAnswersSurviveACleanCloseAndAKillResendsAtMostTheLastBatch) {
  struct Case {
    const char* name;
    bool kill;
  };
  for (const Case c : {Case{"clean close", false}, Case{"SIGKILL", true}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const quint16 panelPort = FreePort();
    const quint16 stationPort = FreePort();
    WriteReceiverSettings(dir.path(), panelPort, stationPort, 0);
    JournalStation station(stationPort);
    ASSERT_TRUE(station.Listen());
    constexpr int kEvents = 40;
    const QByteArray account = "5150";
    station.Hold();
    {
      QProcess receiver;
      StartReceiverProgram(receiver, dir.path(), panelPort);
      auto unit = test::UnitPeer::Tcp(panelPort);
      ASSERT_NE(unit, nullptr);
      for (int n = 0; n < kEvents; ++n) {
        const quint16 frameId = quint16(n + 1);
        const unitsim::TReceiverFrame answer = unitsim::ReadReceiverFrame(
            unit->Exchange(unitsim::SealFrame(
                unitsim::CidEventFrame(1, frameId, test::kFaultNow, account, NumberedEvent(n)), {})),
            {});
        ASSERT_TRUE(answer.type == 0x01 && answer.frameId == frameId && answer.crcOk) << n;
      }
      station.LimitAcks(kEvents - 1);
      station.Release();
      // A real event loop: the station answers as fast as the receiver sends.
      ASSERT_TRUE(
          test::RunEventLoopUntil([&] { return station.heard.contains(StationText(account, kEvents - 1)); }, 10000));
      if (c.kill) {
        receiver.kill();
      } else {
        receiver.terminate();
      }
      ASSERT_TRUE(receiver.waitForFinished(10000));
    }
    ASSERT_EQ(station.events.size(), kEvents - 1);

    station.LimitAcks(-1);
    QProcess receiver;
    StartReceiverProgram(receiver, dir.path(), panelPort);
    // Pending rows go in order: whatever goes again comes before the held-back event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.events.contains(StationText(account, kEvents - 1)); }, 10000));
    int again = 0;
    for (int n = 0; n < kEvents - 1; ++n) {
      const int times = int(station.events.count(StationText(account, n)));
      EXPECT_GE(times, 1) << n;
      EXPECT_LE(times, 2) << n;
      again += times - 1;
    }
    if (!c.kill) {
      EXPECT_EQ(again, 0);
    }
    RecordProperty(std::string(c.name) + ": acknowledged events sent again", again);
    receiver.terminate();
    ASSERT_TRUE(receiver.waitForFinished(10000));
  }
}

// Bytes of the unit's record in the receiver's database file.
QByteArray StoredField(const QString& dataDir, int unit, int offset, int size) {
  QFile db(dataDir + "/Portiva.db");
  if (!db.open(QIODevice::ReadOnly) || !db.seek(qint64(unit) * kDbRecordSize + offset)) return {};
  return db.read(size);
}

quint32 StoredLastTestSeconds(const QString& dataDir, int unit) {
  const QByteArray bytes = StoredField(dataDir, unit, dbfield::kLastTestTime, 4);
  return bytes.size() == 4 ? qFromLittleEndian<quint32>(bytes.constData()) : 0;
}

quint16 StoredPort(const QString& dataDir, int unit) {
  const QByteArray bytes = StoredField(dataDir, unit, dbfield::kPort, 2);
  return bytes.size() == 2 ? qFromLittleEndian<quint16>(bytes.constData()) : 0;
}

// What frames change in the database file (last test times, routes, new units) reaches it in
// batches: a clean close writes every one still waiting, a SIGKILL loses at most the last batch's
// window of them, and never an acknowledged event.
TEST(DatabaseBatchKillTest, ACleanCloseWritesEveryFieldAndAKillLosesAtMostABatchButNoEvent) {
  QTemporaryDir dir;
  const quint16 panelPort = FreePort();
  const quint16 stationPort = FreePort();  // nobody listens: events wait in the journal
  WriteReceiverSettings(dir.path(), panelPort, stationPort);
  const auto start = [&](QProcess& process) { StartReceiverProgram(process, dir.path(), panelPort); };
  const auto acked = [](const QByteArray& answer, quint16 frameId) {
    const unitsim::TReceiverFrame frame = unitsim::ReadReceiverFrame(answer, {});
    return frame.type == 0x01 && frame.frameId == frameId && frame.crcOk;
  };

  // Units new to the receiver, each heard once just before SIGTERM: their fields are still waiting.
  constexpr int kUnits = 300;
  {
    QProcess receiver;
    start(receiver);
    auto peer = test::UnitPeer::Udp(panelPort);
    ASSERT_NE(peer, nullptr);
    const quint32 before = DbSecondsOf(QDateTime::currentDateTime());
    // The UDP port opens just after the TCP port the start waited for: the first unit repeats its
    // ping until it is answered, as units do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return acked(peer->Exchange(test::UnitPing(1, 7), 500), 7); }, 10000));
    for (int unit = 2; unit <= kUnits; ++unit) ASSERT_TRUE(acked(peer->Exchange(test::UnitPing(unit, 7), 10000), 7)) << unit;
    receiver.terminate();
    ASSERT_TRUE(receiver.waitForFinished(10000));
    for (int unit = 1; unit <= kUnits; ++unit) {
      EXPECT_GE(StoredLastTestSeconds(dir.path(), unit), before) << unit;
      EXPECT_EQ(StoredField(dir.path(), unit, dbfield::kInUse, 1), QByteArray(1, '\x01')) << unit;
      EXPECT_EQ(StoredPort(dir.path(), unit), peer->LocalPort()) << unit;
    }
  }

  // A unit new to the receiver pings and sends events for a few batch windows, moving to another
  // port early on, then the receiver is killed right after an ACK.
  const int unit = 0x0ABC;
  const QByteArray account = "0ABC";
  QProcess receiver;
  start(receiver);
  auto first = test::UnitPeer::Udp(panelPort);
  auto moved = test::UnitPeer::Udp(panelPort);
  ASSERT_TRUE(first && moved);
  // Heard once before the measured stretch: a busy machine may take its time to answer the first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return acked(first->Exchange(test::UnitPing(unit, 0x10), 500), 0x10); }, 10000));
  int acknowledgedEvents = 0;
  QDateTime lastAck;
  const QDateTime movesAt = QDateTime::currentDateTime().addMSecs(500);
  const QDateTime until = movesAt.addMSecs(2000);
  for (quint16 frameId = 0x11; QDateTime::currentDateTime() < until; frameId += 2) {
    test::UnitPeer& peer = QDateTime::currentDateTime() < movesAt ? *first : *moved;
    if (acked(peer.Exchange(test::UnitPing(unit, frameId)), frameId)) lastAck = QDateTime::currentDateTime();
    const QByteArray event =
        unitsim::SealFrame(unitsim::CidEventFrame(unit, quint16(frameId + 1), test::kFaultNow, account, NumberedEvent(frameId)), {});
    acknowledgedEvents += acked(peer.Exchange(event), quint16(frameId + 1));
  }
  receiver.kill();
  ASSERT_TRUE(receiver.waitForFinished(5000));
  ASSERT_TRUE(lastAck.isValid());
  // Half a second of batch window and a second for the scheduler of a busy machine.
  EXPECT_GE(StoredLastTestSeconds(dir.path(), unit), DbSecondsOf(lastAck.addMSecs(-1500)));
  EXPECT_EQ(StoredField(dir.path(), unit, dbfield::kInUse, 1), QByteArray(1, '\x01'));
  EXPECT_EQ(StoredPort(dir.path(), unit), moved->LocalPort()) << "the move 2 s before the kill is lost";
  QProcess history;
  history.start(Receiver(), {"--events", "--data-dir", dir.path(), "--pending", "--account", QString::fromLatin1(account)});
  ASSERT_TRUE(history.waitForFinished(10000));
  EXPECT_EQ(history.exitCode(), 0) << history.readAllStandardError().toStdString();
  ASSERT_GT(acknowledgedEvents, 0);
  EXPECT_EQ(QString::fromUtf8(history.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size(), acknowledgedEvents);
}

TEST(JournalStormTest, HundredThousandEventsWhileTheStationIsAwayAreAllDeliveredInOrderPerUnit) {
  constexpr int kUnits = 100;
  constexpr int kPerUnit = 1000;
  QTemporaryDir dir;
  ResetSettings();
  TSettings& settings = GetSettings();
  // Only once the link below is gone: its protocol leaves the settings' change hook as it goes.
  const auto resetSettings = qScopeGuard([] { ResetSettings(); });
  const quint16 stationPort = FreePort();
  settings.MsConnectionType = TMsCommunicationTypeEnum::IP;
  settings.MsIpAddress = "127.0.0.1";
  settings.MsPort = stationPort;
  settings.MsProtocol = TMsProtcolEnum::AdemcoCid;
  settings.MsgInvToMonitSoft = 0;
  TSystemClock clock;
  TNoEventSounds sounds;
  TReceiverLog log(dir.path() + "/", clock, sounds, [](int) { return QString(); });
  TEventJournal journal(dir.path() + "/Events.db", clock);
  ASSERT_TRUE(journal.Open());
  TMsStationLink link(settings, log, sounds, clock, TMsTimings{.queuePassMs = 5, .reconnectMs = 50});
  link.AttachJournal(journal);
  link.ApplySettings();

  int kept = 0;
  for (int n = 0; n < kPerUnit; ++n) {
    for (int u = 0; u < kUnits; ++u) {
      const QByteArray digits = QByteArray::number(n).rightJustified(5, '0');
      auto data = std::make_unique<TMsCidEvent>(
          7, QString::asprintf("%.4X", u), 7,
          TCidEventRecord{clock.now(), QString::asprintf("%.4X", u), "E130", QString::fromLatin1(digits.left(2)),
                          QString::fromLatin1(digits.mid(2))});
      data->Unit = u;
      link.SendToMs(std::move(data));
      link.AfterDurable([&kept] { ++kept; });
    }
    QCoreApplication::processEvents();  // one group per batch, as units' frames come in turns
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept == kUnits * kPerUnit; }, 30000));
  EXPECT_EQ(link.PendingCount(), kUnits * kPerUnit);

  JournalStation station(stationPort);
  ASSERT_TRUE(station.Listen());
  ASSERT_TRUE(test::RunEventLoopUntil([&] { return link.PendingCount() == 0; }, 600000));
  ASSERT_EQ(station.events.size(), kUnits * kPerUnit);
  std::map<QString, int> nextOfUnit;
  for (const QString& event : station.events) {
    const QStringList parts = event.split(' ');
    EXPECT_EQ(parts[2].toInt(), nextOfUnit[parts[0]]++) << event.toStdString();
  }
  EXPECT_EQ(journal.PendingCount(), 0);
}

// A journal on a small filesystem of its own: filling it stops acknowledgements, emptying it
// resumes them.
class JournalDiskFullTest : public test::FaultReceiverTest {
 protected:
  void SetUp() override {
    FaultReceiverTest::SetUp();
    mountPoint_ = dir_.path() + "/small";
    QDir().mkpath(mountPoint_);
    if (::mount("tmpfs", mountPoint_.toLocal8Bit().constData(), "tmpfs", 0, "size=4m") != 0) {
      GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    mounted_ = true;
    dataDir_ = mountPoint_ + "/";
  }
  void TearDown() override {
    FaultReceiverTest::TearDown();
    if (mounted_) ::umount2(mountPoint_.toLocal8Bit().constData(), MNT_DETACH);
  }
  // Writes a filler file until the filesystem refuses more.
  void FillDisk() {
    QFile filler(mountPoint_ + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }

  QString mountPoint_;
  bool mounted_ = false;
};

TEST_F(JournalDiskFullTest, AFullDiskStopsAcknowledgementsWithAnErrorLineUntilSpaceReturns) {
  const quint16 stationPort = FreePort();  // nobody listens: events wait in the journal
  ASSERT_TRUE(StartReceiver(QStringLiteral("[MsSettings]\nMsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=%1\n"
                                           "MsProtocol=AdemcoCid\nPingInvToMonitSoft=0\n")
                                .arg(stationPort)
                                .toUtf8()));
  QStringList errors;
  QObject::connect(&core().log(), &TReceiverLog::errorMemoLine, [&](const QString& line) { errors << line; });
  auto unit = test::UnitPeer::Tcp(PanelPort());
  ASSERT_NE(unit, nullptr);
  const QByteArray account = "2222";
  const auto send = [&](int n) {
    return unit->Exchange(
        unitsim::SealFrame(unitsim::CidEventFrame(5, quint16(n), test::kFaultNow, account, NumberedEvent(n)), {}), 1000);
  };
  EXPECT_EQ(test::HexText(send(1)), test::HexText(test::ExpectedAck(5, 1)));

  FillDisk();
  // Events that cannot be kept are not acknowledged: the unit gets no answer and keeps them.
  for (int n = 2; n <= 3; ++n) EXPECT_TRUE(send(n).isEmpty()) << n;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.filter("Event journal cannot keep events").isEmpty(); }, 3000));
  EXPECT_EQ(errors.filter("Event journal cannot keep events").size(), 1) << "one line a minute";
  EXPECT_EQ(app_->stationLink().PendingCount(), 1);

  ASSERT_TRUE(QFile::remove(mountPoint_ + "/filler"));
  // The unit repeats what was not acknowledged; now it is kept.
  EXPECT_EQ(test::HexText(send(2)), test::HexText(test::ExpectedAck(5, 2)));
  EXPECT_EQ(test::HexText(send(3)), test::HexText(test::ExpectedAck(5, 3)));
  EXPECT_EQ(app_->stationLink().PendingCount(), 3);
  TJournalFilter pending;
  pending.PendingOnly = true;
  EXPECT_EQ(app_->journal().Query(pending).size(), 3u);
}

}  // namespace
}  // namespace portiva
