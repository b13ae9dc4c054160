// The SMS fallback wired around a whole receiver core as the core is to wire it: a fake modem on
// loopback TCP delivers a Contact ID text and a hexadecimal 0x35 frame; the text becomes a station
// event and a unit in the core's database, the frame goes through the core's interpreter (frame
// lock included) and becomes a station event too.
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/core_sms_intake_hooks.h"
#include "receiver/app/receiver_core.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_service.h"
#include "receiver/log/event_sounds.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/panel/station_output.h"
#include "receiver/registry/registry_hooks.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/ms_data.h"
#include "tests/receiver/gsm/fake_modem.h"
#include "tests/support/recording_fakes.h"

namespace portiva {
namespace {

// The Contact ID events that reached the station, as "receiver/account/line account event-group-zone".
QStringList Events(const test::RecordingStation& station) {
  QStringList events;
  for (const auto& event : station.events) {
    if (const auto* cid = dynamic_cast<const TMsCidEvent*>(event.get())) {
      events << QStringLiteral("%1/%2/%3 %4 %5-%6-%7")
                    .arg(cid->ReceiverNumber)
                    .arg(cid->Account)
                    .arg(cid->LineNumber)
                    .arg(cid->Event.Account, cid->Event.Event, cid->Event.Group, cid->Event.Zone);
    }
  }
  return events;
}

// An SMS-format event frame (0x35): IMEI at 4, account at 27, Contact ID digits at 35, check byte.
QByteArray SmsEventFrame() {
  QByteArray f(65, '\0');
  f[0] = 0x35;
  f.replace(4, 15, "356938035643809");
  f.replace(27, 8, "00C0FFEE");
  f.replace(35, 9, "613000101");
  return AddFrameCrc(f);
}

TEST(GsmCoreWiring, SmsTextsAndFramesReachTheStationThroughTheCore) {
  ResetSettings();
  QTemporaryDir dir;
  const QString dataDir = dir.path() + QStringLiteral("/");
  WriteStringToFile(dataDir + QStringLiteral("appSettings.ini"),
                    "[ReceiverSettings]\nTcpUdpSrvPort=0\n[GsmSettings]\nGSMReceiverNumber=7\nGSMLineNumber=8\n");
  TManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
  TNoEventSounds sounds;
  test::RecordingStation station;
  QTcpServer modemServer;
  ASSERT_TRUE(modemServer.listen(QHostAddress::LocalHost));
  test::FakeModem modem;
  QObject::connect(&modemServer, &QTcpServer::newConnection,
                   [&] { modem.Attach(modemServer.nextPendingConnection()); });
  {
    TReceiverCore core(dataDir, clock, sounds, TCoreOutlets{.station = &station});
    ASSERT_TRUE(core.Start());

    // What the core does in Start once its log, database, status and replacement table exist.
    TRegistryHooks registryHooks;
    TCoreSmsIntakeHooks hooks(station, core.status(), registryHooks, core.cidCodes(),
                              [&core](const QByteArray& frame, const QString& sender) {
                                core.ProcessFrame(kChannelSms, nullptr, frame, 0, sender);
                              });
    TGsmService gsm(core.dataDir(), core.settings(), core.log(), sounds, clock, core.units(), core.database(), hooks);
    QObject::connect(&core, &TReceiverCore::tenSecondTick, &gsm, &TGsmService::TenSecondTick);
    QObject::connect(&core, &TReceiverCore::housekeepingTick, &gsm, &TGsmService::HousekeepingTick);

    modem.stored = {{"1", "+37060000001", "06,1A2B,13001003,050324,140709,00"},
                    {"2", "+37060000002", Hex(SmsEventFrame())}};
    TSettings& s = core.settings();
    s.GsmCommType = TMsCommunicationTypeEnum::IP;
    s.GSM_IP = QStringLiteral("127.0.0.1");
    s.GSM_Port = modemServer.serverPort();
    gsm.ApplySettings();  // ApplySettings' modem step
    gsm.SetStartUpFinished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modem.Count(QStringLiteral("AT+CMGD=2")) == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events(station).size() == 2; }, 5000))
        << Events(station).join(" | ").toStdString();

    const QStringList events = Events(station);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0], QStringLiteral("7/1A2B/8 1A2B E130-01-003"));
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("7/00C0FFEE/8 00C0FFEE E130-00-101"))) << events[1].toStdString();
    EXPECT_EQ(core.units()[0x1A2B].channel, kChannelSms);
    EXPECT_EQ(core.units()[0x1A2B].address, QStringLiteral("+37060000001"));

    gsm.Shutdown(core.IsStarted());  // before the core's own close steps
    core.Shutdown();
  }
  ResetSettings();
}

}  // namespace
}  // namespace portiva
