// The SMS fallback in the whole receiver: a fake modem on loopback TCP delivers a Contact ID
// text and a hexadecimal 0x35 frame; the text becomes a station line and a unit in the database,
// the frame goes through the core's interpreter (frame lock included) and becomes a station line
// too, both with the GSM receiver and line numbers. Real loopback sockets, real data folder.
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/app/receiver_app.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/panel/frame_crc.h"
#include "receiver/registry/unit_struct.h"
#include "tests/receiver/gsm/fake_modem.h"
#include "tests/receiver/station/station_peers.h"

namespace portiva {
namespace {

const QByteArray kDc4("\x14");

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
  test::TcpStation station;
  QTcpServer modemServer;
  ASSERT_TRUE(modemServer.listen(QHostAddress::LocalHost));
  test::FakeModem modem;
  QObject::connect(&modemServer, &QTcpServer::newConnection,
                   [&] { modem.Attach(modemServer.nextPendingConnection()); });
  modem.stored = {{"1", "+37060000001", "06,1A2B,13001003,050324,140709,00"},
                  {"2", "+37060000002", Hex(SmsEventFrame())}};
  WriteStringToFile(dataDir + QStringLiteral("appSettings.ini"),
                    QStringLiteral("[ReceiverSettings]\nTcpUdpSrvPort=0\n[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n"
                                   "[GsmSettings]\nGSMReceiverNumber=7\nGSMLineNumber=8\nGsmCommType=IP\n"
                                   "GSM_IP=127.0.0.1\nGSM_Port=%1\n"
                                   "[MsSettings]\nMsConnectionType=IP\nMsProtocol=AdemcoCid\nMsIpAddress=127.0.0.1\n"
                                   "MsPort=%2\nMsgInvToMonitSoft=0\n")
                        .arg(modemServer.serverPort())
                        .arg(station.Port())
                        .toUtf8());
  TManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
  TNoEventSounds sounds;
  {
    TReceiverApp app(dataDir, clock, sounds);
    ASSERT_TRUE(app.Start());
    TReceiverCore& core = app.core();
    // Receiver 07, line 8; the frame's eight-character account goes on the line as its last four.
    EXPECT_EQ(station.TakeUntil(0x14), "5078 181A2BE13001003" + kDc4);
    station.Send("\x06");
    EXPECT_EQ(station.TakeUntil(0x14), "5078 18FFEEE13000101" + kDc4);
    station.Send("\x06");
    // Each SMS is deleted from the modem once its event is kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return modem.Count(QStringLiteral("AT+CMGD=2")) == 1; }, 5000))
        << modem.received.join(" ").toStdString();
    EXPECT_EQ(core.units()[0x1A2B].channel, kChannelSms);
    EXPECT_EQ(core.units()[0x1A2B].address, QStringLiteral("+37060000001"));
    core.Shutdown();
  }
  ResetSettings();
}

}  // namespace
}  // namespace portiva
