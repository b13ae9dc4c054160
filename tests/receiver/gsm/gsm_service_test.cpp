// The SMS fallback as the core owns it, over a fake modem on loopback TCP and a real database:
// listed SMS become station events, unit updates and interpreter frames through the core's parts;
// failure reports save the settings file; the whitelist is saved by housekeeping and at close.
#include "receiver/gsm/gsm_service.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "common/file_utils.h"
#include "receiver/app/core_sms_intake_hooks.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/panel/cid_code_replacer.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/station_output.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/registry_hooks.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/ms_data.h"
#include "tests/receiver/gsm/fake_modem.h"
#include "tests/receiver/gsm/log_capture.h"
#include "tests/support/recording_fakes.h"

namespace portiva {
namespace {

// Members are constructed in declaration order, not in the order of the initializer list. dir_
// must come before dataDir_, and clock_ before logs_. units_, allDevices_ and settings_ must exist
// before database_, and station_, status_, registryHooks_, cidCodes_ and frames_ before hooks_.
// service_ is declared last, so it is destroyed first, while everything it was given still exists.
class GsmServiceTest : public ::testing::Test {
 protected:
  // The settings the service reads are filled in first, and the service is created only at the
  // end, so ApplySettings in a test connects to the server opened here.
  GsmServiceTest()
      : dataDir_(dir_.path() + QStringLiteral("/")),
        logs_(dataDir_, clock_),
        database_(dataDir_, logs_.log, units_, allDevices_, settings_),
        cidCodes_(logs_.log),
        hooks_(station_, status_, registryHooks_, cidCodes_,
               [this](const QByteArray& frame, const QString& sender) { frames_ << frame.toHex() + "|" + sender.toLatin1(); }) {
    station_.linkUp = false;  // the events are handed over all the same
    EXPECT_TRUE(database_.ConnDB());
    // This maps event code 130 to 131, so the listed Contact ID text carrying 130 must reach the
    // station as E131.
    cidCodes_.SetLines({QStringLiteral("replace_cid_code=130=131")});
    settings_.GSMmodemFailDetection = true;
    settings_.GSMmodem_CIDMsg = QStringLiteral("35400999");
    settings_.GSMReceiverNumber = 7;
    settings_.GSMLineNumber = 7;
    // The server listens on a free loopback port, and serverPort() below copies that port into the
    // modem settings.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    // Every connection the service opens to the modem address is handed to the fake modem, which
    // then answers its commands.
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { fake_.Attach(server_.nextPendingConnection()); });
    settings_.GsmCommType = TMsCommunicationTypeEnum::IP;
    settings_.GSM_IP = QStringLiteral("127.0.0.1");
    settings_.GSM_Port = server_.serverPort();
    service_ = std::make_unique<TGsmService>(dataDir_, settings_, logs_.log, logs_.sounds, clock_, units_, database_,
                                             hooks_, TGsmTimings{1000, 600'000, 600'000, 600'000, 60'000});
  }

  QTemporaryDir dir_;
  const QString dataDir_;
  TManualClock clock_{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))};
  TSettings settings_;
  TUnitTable units_;
  TAllDevices allDevices_;
  test::LogCapture logs_;
  TUnitDatabase database_;
  TCidCodeReplacer cidCodes_;
  TReceiverStatus status_;
  TRegistryHooks registryHooks_;
  test::RecordingStation station_;
  QByteArrayList frames_;
  TCoreSmsIntakeHooks hooks_;
  QTcpServer server_;
  test::FakeModem fake_;
  std::unique_ptr<TGsmService> service_;
};

TEST_F(GsmServiceTest, ListedSmsBecomeStationEventsUnitUpdatesAndInterpreterFrames) {
  // Two stored messages: index 1 holds a 33-character Contact ID text and index 2 holds a
  // hexadecimal frame, each from a different phone.
  fake_.stored = {{"1", "+37060000001", "06,1A2B,13001003,050324,140709,00"},
                  {"2", "+37060000002", "3500FF"}};
  service_->ApplySettings();
  // The test waits for the delete of the second message and then for an empty store, so both
  // messages have been read and removed before anything is checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.Count(QStringLiteral("AT+CMGD=2")) == 1; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.stored.isEmpty(); }, 5000));

  // There is only one station event because the hex frame goes to the interpreter callback, not to
  // the station.
  ASSERT_EQ(station_.events.size(), 1u);
  const auto* event = dynamic_cast<const TMsCidEvent*>(station_.events[0].get());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->Event.Event, QStringLiteral("E131"));  // the replacement table applies
  EXPECT_EQ(station_.restores, QList<int>{0x1A2B});
  EXPECT_EQ(units_[0x1A2B].channel, kChannelSms);
  EXPECT_TRUE(status_.DevicesChanged());
  EXPECT_TRUE(status_.DeviceInfoChanged());
  EXPECT_EQ(frames_, QByteArrayList{"3500ff|+37060000002"});
}

TEST_F(GsmServiceTest, AModemFailureIsReportedAndTheSettingsFileKeepsIt) {
  // The fake modem answers ERROR to the text-mode command. Because failure detection is on, this
  // must produce a communication trouble event.
  fake_.answers[QStringLiteral("AT+CMGF=1")] = {QStringLiteral("ERROR")};
  service_->ApplySettings();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !station_.events.empty(); }, 5000));
  EXPECT_NE(dynamic_cast<const TMsComTrouble*>(station_.events[0].get()), nullptr);
  // The failure has to be stored in the settings file in the data folder, not only in memory.
  const QString ini = QString::fromUtf8(ReadFileToString(dataDir_ + QStringLiteral("appSettings.ini")));
  EXPECT_TRUE(ini.contains(QStringLiteral("GSMmodemFailDetected=1"))) << ini.toStdString();
}

// ApplySettings is never called here, so no modem is involved; the intake and the whitelist are
// driven directly.
TEST_F(GsmServiceTest, TheWhitelistIsSavedWhenChangedAndAtACloseAfterAStart) {
  settings_.UsePhoneWhitelist = true;
  const QString file = service_->whitelist().FileName();
  // With no whitelist change since construction, a housekeeping tick writes no file.
  service_->HousekeepingTick();
  EXPECT_FALSE(QFileInfo::exists(file));  // nothing changed
  // With the whitelist on, an unknown sender is recorded together with the text's account 1A2B.
  // That is a change, so the next tick saves the phone and the account.
  service_->intake().SendSMStoMS(QStringLiteral("06,1A2B,13001003,050324,140709,00"), QStringLiteral("+37060000001"));
  service_->HousekeepingTick();
  EXPECT_TRUE(ReadFileToString(file).contains("\"+37060000001\",\"1A2B\""));

  // The file is removed so that only what Shutdown writes is seen. Shutdown(false) leaves no file,
  // while Shutdown(true) writes it again even though the tick already saved the change.
  QFile::remove(file);
  service_->Shutdown(false);
  EXPECT_FALSE(QFileInfo::exists(file));
  service_->Shutdown(true);
  EXPECT_TRUE(QFileInfo::exists(file));
}

}  // namespace
}  // namespace portiva
