// The station output wired into a whole receiver core as the core is to wire it: a unit's Contact
// ID frame becomes a receiver line at the station, and a silent unit's trouble and its restore by
// the next frame reach the station too. Real loopback sockets, real data folder, manual clock.
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/ms_station_output.h"
#include "receiver/app/receiver_comm_trouble_hooks.h"
#include "receiver/app/receiver_core.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/station/comm_trouble_supervisor.h"
#include "receiver/station/ms_station_link.h"
#include "tests/receiver/panel/frame_fixtures.h"
#include "tests/receiver/station/station_peers.h"

namespace portiva {
namespace {

const QByteArray kDc4("\x14");

class ReceiverWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    dataDir_ = dir_.path() + "/";
    WriteStringToFile(dataDir_ + "appSettings.ini",
                      "[ReceiverSettings]\nTcpUdpSrvPort=0\nCommTrEventCode=350\n"
                      "[MsSettings]\nReceiverNumber=7\nLineNumber=7\nMsgInvToMonitSoft=0\n");
    // Before Start: the interpreter is built with the output, which is attached once the log and
    // the database exist.
    core_ = std::make_unique<TReceiverCore>(dataDir_, clock_, sounds_);
    core_->SetStationOutput(output_);
    ASSERT_TRUE(core_->Start());
    TSettings& s = core_->settings();
    s.MsConnectionType = TMsCommunicationTypeEnum::IP;
    s.MsProtocol = TMsProtcolEnum::AdemcoCid;
    s.MsIpAddress = "127.0.0.1";
    s.MsPort = station_.Port();
    link_ = std::make_unique<TMsStationLink>(s, core_->log(), sounds_, clock_, TMsTimings{.queuePassMs = 5});
    hooks_ = std::make_unique<TReceiverCommTroubleHooks>(core_->units(), core_->database(), core_->log(), clock_,
                                                         core_->status(), nullptr);
    supervisor_ = std::make_unique<TCommTroubleSupervisor>(
        core_->units(), s, core_->database(), core_->log(), clock_, clock_.now(),
        [this](std::unique_ptr<TAbstractMsData> e) { link_->SendToMs(std::move(e)); }, *hooks_);
    output_.Attach(*link_, *supervisor_);
    QObject::connect(link_.get(), &TMsStationLink::pendingChanged, &core_->status(), &TReceiverStatus::SetPendingEvents);
    QObject::connect(core_.get(), &TReceiverCore::commTroubleTick, [this] { supervisor_->CheckCommSt(); });
    link_->ApplySettings();  // the station steps of ApplySettings
    supervisor_->CheckCommSt();  // the first pass at the end of start-up
    ASSERT_TRUE(station_.WaitConnections(1));
  }
  void TearDown() override {
    output_.Detach();
    supervisor_.reset();
    hooks_.reset();
    link_.reset();
    core_.reset();
    ResetSettings();
  }

  void Ack() {
    station_.Send("\x06");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link_->PendingCount() == 0; }, 3000))
        << link_->PendingCount() << " " << station_.Received().toStdString();
  }
  void SendFrame(const QByteArray& frame) {
    unit_.writeDatagram(frame, QHostAddress::LocalHost, core_->transport().udpPort());
  }

  QTemporaryDir dir_;
  QString dataDir_;
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds_;
  test::TcpStation station_;
  QUdpSocket unit_;
  TMsStationOutput output_;
  std::unique_ptr<TReceiverCore> core_;
  std::unique_ptr<TMsStationLink> link_;
  std::unique_ptr<TReceiverCommTroubleHooks> hooks_;
  std::unique_ptr<TCommTroubleSupervisor> supervisor_;
};

TEST_F(ReceiverWiringTest, UnitEventFrameBecomesAReceiverLineAtTheStation) {
  SendFrame(test::CidEvent(0x1234, "1234", "118113001"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E18113001" + kDc4);
  // A unit's eight-character account goes on the line as its last four characters.
  Ack();
  SendFrame(test::CidEvent(0x1235, "ABCD5678", "340100002"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 185678R40100002" + kDc4);
  EXPECT_EQ(core_->status().PendingEvents(), 1);
  Ack();
  EXPECT_EQ(core_->status().PendingEvents(), 0);
}

TEST_F(ReceiverWiringTest, SilentUnitRaisesTroubleAndItsNextFrameRestoresIt) {
  core_->settings().UnitCommTrouble[0x1234] = {15, 60, 240};
  SendFrame(test::CidEvent(0x1234, "1234", "118113001"));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E18113001" + kDc4);
  Ack();
  clock_.advanceMs(16 * 60'000);
  emit core_->commTroubleTick();
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E35000001" + kDc4);
  Ack();
  EXPECT_TRUE(core_->status().DevicesChanged());
  SendFrame(test::CidEvent(0x1234, "1234", "118113002", QByteArray::fromHex("1803050E1700")));
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234R35000000" + kDc4);  // the restore before the event
  station_.Send("\x06");
  EXPECT_EQ(station_.TakeUntil(0x14), "5077 181234E18113002" + kDc4);
  Ack();
}

}  // namespace
}  // namespace portiva
