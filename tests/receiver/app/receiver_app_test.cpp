// The whole receiver as main() builds it: a unit's Contact ID frame reaches a monitoring station
// over TCP as a receiver line, a silent unit's trouble and its restore by the next frame reach the
// station too, and a later settings change and the close reach every part; a unit's first event
// is answered before the device-info request it sets off. Real loopback sockets, real data folder,
// manual clock.
#include "receiver/app/receiver_app.h"

#include <QDir>
#include <QDirIterator>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/station/event_journal.h"
#include "receiver/station/ms_station_link.h"
#include "receiver/viewer_service/viewer_service.h"
#include "tests/receiver/panel/frame_fixtures.h"
#include "tests/receiver/station/station_peers.h"

namespace portiva {
namespace {

const QByteArray kDc4("\x14");

class WholeReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    dataDir_ = dir_.path() + QStringLiteral("/");
    WriteStringToFile(dataDir_ + QStringLiteral("appSettings.ini"),
                      QStringLiteral("[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n"
                                     "[ReceiverSettings]\nTcpUdpSrvPort=0\nCommTrEventCode=350\n"
                                     "[MsSettings]\nMsConnectionType=IP\nMsProtocol=AdemcoCid\nMsIpAddress=127.0.0.1\n"
                                     "MsPort=%1\nReceiverNumber=7\nLineNumber=7\nMsgInvToMonitSoft=0\n")
                          .arg(station_.Port())
                          .toUtf8());
  }
  void TearDown() override {
    app_.reset();
    ResetSettings();
  }

  TReceiverCore& Start() {
    app_ = std::make_unique<TReceiverApp>(dataDir_, clock_, sounds_, TReceiverTimings{.station = {.queuePassMs = 5}});
    EXPECT_TRUE(app_->Start());
    EXPECT_TRUE(station_.WaitConnections(1));
    return app_->core();
  }
  void Ack() {
    station_.Send("\x06");
    TMsStationLink& link = app_->stationLink();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.PendingCount() == 0; }, 3000))
        << link.PendingCount() << " " << station_.Received().toStdString();
  }
  void SendFrame(const QByteArray& frame) {
    unit_.writeDatagram(frame, QHostAddress::LocalHost, app_->core().transport().udpPort());
  }

  QTemporaryDir dir_;
  QString dataDir_;
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds_;
  test::TcpStation station_;
  QUdpSocket unit_;
  std::unique_ptr<TReceiverApp> app_;
};

// Every part exists once the receiver is built, and no file has been written or port opened yet
// (the log writers make their folders): the start does that, in its order.
TEST_F(WholeReceiverTest, BuildingTheReceiverOpensNoFileAndNoPortAndStartsNoThread) {
  const auto threads = [] {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
  };
  const qsizetype threadsBefore = threads();
  app_ = std::make_unique<TReceiverApp>(dataDir_, clock_, sounds_);
  EXPECT_EQ(threads(), threadsBefore);
  const auto entries = [this] {
    QStringList files;
    for (QDirIterator it(dataDir_, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      files << QDir(dataDir_).relativeFilePath(it.next());
    }
    return files;
  };
  EXPECT_EQ(entries(), QStringList{"appSettings.ini"});
  EXPECT_EQ(app_->core().transport().tcpPort(), 0);
  EXPECT_FALSE(app_->stationLink().AcceptsEvents());
  EXPECT_EQ(app_->viewerLink().service().viewerServer().ListeningPort(), 0);
  EXPECT_EQ(station_.Connections(), 0);
  EXPECT_FALSE(app_->core().IsStarted());

  ASSERT_TRUE(app_->Start());
  EXPECT_TRUE(entries().contains("Portiva.db"));
  EXPECT_TRUE(entries().contains(QLatin1String(TEventJournal::kFileName)));
  EXPECT_NE(app_->core().transport().tcpPort(), 0);
  EXPECT_TRUE(station_.WaitConnections(1));
}

TEST_F(WholeReceiverTest, UnitEventFrameBecomesAReceiverLineAtTheStation) {
  TReceiverCore& core = Start();
  SendFrame(test::CidEvent(0x1234, "1234", "118113001"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E18113001" + kDc4);
  // A unit's eight-character account goes on the line as its last four characters.
  Ack();
  SendFrame(test::CidEvent(0x1235, "ABCD5678", "340100002"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 185678R40100002" + kDc4);
  EXPECT_EQ(core.status().PendingEvents(), 1);
  Ack();
  EXPECT_EQ(core.status().PendingEvents(), 0);
}

TEST_F(WholeReceiverTest, SilentUnitRaisesTroubleAndItsNextFrameRestoresIt) {
  TReceiverCore& core = Start();
  core.settings().UnitCommTrouble[0x1234] = {15, 60, 240};
  SendFrame(test::CidEvent(0x1234, "1234", "118113001"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E18113001" + kDc4);
  Ack();
  clock_.advanceMs(16 * 60'000);
  emit core.commTroubleTick();
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000001" + kDc4);
  Ack();
  EXPECT_TRUE(core.status().DevicesChanged());
  SendFrame(test::CidEvent(0x1234, "1234", "118113002", QByteArray::fromHex("1803050E1700")));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234R35000000" + kDc4);  // the restore before the event
  station_.Send("\x06");
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E18113002" + kDc4);
  Ack();
}

TEST_F(WholeReceiverTest, UnitEventReachesTheStationAndTheCloseStopsEveryPart) {
  app_ = std::make_unique<TReceiverApp>(dataDir_, clock_, sounds_);
  ASSERT_TRUE(app_->Start());
  TReceiverCore& core = app_->core();
  ASSERT_TRUE(station_.WaitConnections(1));

  QUdpSocket unit;
  unit.writeDatagram(test::CidEvent(0x1234, "1234", "118113001"), QHostAddress::LocalHost, core.transport().udpPort());
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E18113001" + kDc4);

  // A settings change applied through the core reaches the station link: with no station
  // connection type, the link is taken down. The panel port, unchanged, is not opened again
  // (port 0 would get another number).
  const quint16 panelPort = core.transport().tcpPort();
  core.settings().MsConnectionType = TMsCommunicationTypeEnum::None;
  core.ApplySettings();
  EXPECT_FALSE(app_->stationLink().AcceptsEvents());
  EXPECT_EQ(core.transport().tcpPort(), panelPort);

  core.Shutdown();
  EXPECT_TRUE(ReadFileToString(dataDir_ + QStringLiteral("Log/All msg/2026-03-05.log")).endsWith("Application closed\r\n\r\n"));
}

// The ACK of an event waits for the journal's disk sync; the device-info request that a unit's first
// frame sets off still reaches the unit after the ACK, as without the wait (a unit that reads the
// two in one piece splits them by the ACK's fixed length).
TEST_F(WholeReceiverTest, FirstEventIsAcknowledgedBeforeTheDeviceInfoRequestItSetsOff) {
  app_ = std::make_unique<TReceiverApp>(dataDir_, clock_, sounds_);
  ASSERT_TRUE(app_->Start());
  ASSERT_TRUE(station_.WaitConnections(1));

  QTcpSocket unit;
  unit.connectToHost(QHostAddress::LocalHost, app_->core().transport().tcpPort());
  ASSERT_TRUE(unit.waitForConnected(3000));
  unit.write(test::CidEvent(0x1234, "1234"));
  constexpr int kAckLength = 15;
  QByteArray got;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        got += unit.readAll();
        return got.size() > kAckLength;
      },
      3000))
      << got.toHex(' ').toStdString();
  EXPECT_EQ(got.left(8).toHex(' '), test::Plain(0x01, 0x1234).toHex(' '));
  EXPECT_EQ(quint8(got[kAckLength]), 0x31) << got.toHex(' ').toStdString();
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E18113001" + kDc4);
}

}  // namespace
}  // namespace portiva
