// The GSM modem failing in the middle of an SMS listing: the whole receiver, its station a Contact
// ID station on loopback, drives a modem on a pseudo-terminal that answers half of the listing (the last SMS cut inside its
// text) and then either vanishes (the pseudo-terminal closes) or falls silent for a moment. The
// receiver must report what the driver reports, act on no cut SMS, and once the modem answers
// again act on every SMS exactly once and delete each from the modem.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

#include "common/clock.h"
#include "common/file_utils.h"
#include <QRegularExpression>

#include "receiver/app/receiver_app.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "tests/fault/modem_fixture.h"
#include "tests/fault/station_fixture.h"

namespace portiva {
namespace {

const QString kList = QStringLiteral("AT+CMGL=\"ALL\"");

// What reached the station, as "sms <zone>" for SMS events (130) and "trouble/restore <code>" for
// the receiver's own modem reports.
QStringList Events(const test::FaultStation& station) {
  static const QRegularExpression cid(QStringLiteral("([ER])(\\d{3}) group \\d+ zone (\\d+)$"));
  QStringList events;
  for (const QString& line : station.events) {
    const QRegularExpressionMatch m = cid.match(line);
    if (!m.hasMatch()) {
      events << line;
    } else if (m.captured(2) == QLatin1String("130")) {
      events << QStringLiteral("sms %1").arg(m.captured(3));
    } else {
      events << QStringLiteral("%1 %2").arg(m.captured(1) == QLatin1String("E") ? "trouble" : "restore", m.captured(2));
    }
  }
  return events;
}

// SMS n from unit 1A2B: a new event 130 in group 01, zone n.
test::StoredSms Sms(int n) {
  return {QString::number(n), QStringLiteral("+3706000000%1").arg(n),
          QStringLiteral("06,1A2B,13001%1,050324,14070%2,00").arg(n, 3, 10, QLatin1Char('0')).arg(n)};
}

QByteArray ListingLines(const test::StoredSms& sms) {
  return "\r\n+CMGL: " + sms.index.toLatin1() + ",\"REC UNREAD\",\"" + sms.sender.toLatin1() +
         "\",,\"24/03/05,14:07:09+08\"\r\n" + sms.text.toLatin1() + "\r\n";
}

enum class Failure { PtyCloses, ModemFallsSilent };

struct ModemCase {
  const char* name;
  Failure failure;
};

class ModemFaultTest : public ::testing::TestWithParam<ModemCase> {
 protected:
  void SetUp() override {
    ResetSettings();
    WriteStringToFile(dir_.path() + "/appSettings.ini",
                      QStringLiteral("[ReceiverSettings]\nTcpUdpSrvPort=0\n[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n"
                                     "[MsSettings]\nMsConnectionType=IP\nMsProtocol=AdemcoCid\nMsIpAddress=127.0.0.1\n"
                                     "MsPort=%1\nMsgInvToMonitSoft=0\n")
                          .arg(station_.Port())
                          .toUtf8());
    // A short answer timeout, and listings every 100 ms once the modem is initialised: an SMS
    // listed again must not be acted on again.
    app_ = std::make_unique<TReceiverApp>(
        dir_.path() + "/", clock_, sounds_,
        TReceiverTimings{.station = {.queuePassMs = 5}, .gsm = TGsmTimings{150, 100, 100, 600'000, 600'000}});
    TReceiverCore& core = app_->core();
    QObject::connect(&core.log(), &TReceiverLog::importantMemoLine, [this](const QString& l) { important_ << l; });
    QObject::connect(&core.log(), &TReceiverLog::errorMemoLine, [this](const QString& l) { errors_ << l; });
    ASSERT_TRUE(app_->Start());
    ASSERT_TRUE(station_.WaitConnections(1));
    TSettings& s = core.settings();
    s.GsmCommType = TMsCommunicationTypeEnum::COM;
    s.GSM_SerialPort = pty_.ReceiverEnd();
    s.GSMmodemFailDetection = true;
    s.GSMmodem_CIDMsg = QStringLiteral("35400999");
  }
  void TearDown() override {
    app_.reset();
    ResetSettings();
  }

  TGsmModem& modem() { return app_->gsm().modem(); }

  QTemporaryDir dir_;
  TManualClock clock_{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))};
  TNoEventSounds sounds_;
  test::FaultStation station_{test::FaultStation::Protocol::Cid, test::FaultStation::Line::Tcp};
  test::ModemPty pty_;
  std::unique_ptr<TReceiverApp> app_;
  QStringList important_, errors_;
};

TEST_P(ModemFaultTest, HalfAListingIsNeitherLostNorActedOnTwiceAndNoCutSmsIsActedOn) {
  const QList<test::StoredSms> stored{Sms(1), Sms(2), Sms(3), Sms(4)};
  ASSERT_TRUE(pty_.Plug(stored));
  pty_.modem().answers[kList] = {};  // the listing is answered by hand below
  app_->core().ApplySettings();  // as the settings dialog's Save
  ASSERT_TRUE(QTest::qWaitFor([&] { return pty_.modem().Count(kList) == 1; }, 5000));

  // Two whole SMS, then the third one's header and the start of its text: the modem fails there.
  pty_.modem().SendRaw(ListingLines(stored[0]) + ListingLines(stored[1]) + ListingLines(stored[2]).chopped(12));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Events(station_).size() == 2; }, 5000));

  if (GetParam().failure == Failure::PtyCloses) {
    pty_.Unplug();
    // The port fails at once: the driver closes it and reports the modem as the settings ask.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modem().GsmLinkOpen(); }, 5000));
    EXPECT_EQ(modem().StatusText(), "Disconnected");
    EXPECT_EQ(important_.filter("[GSM] !! SERIAL PORT " + pty_.ReceiverEnd() + " FAILED: ").size(), 1)
        << important_.join("\n").toStdString();
    EXPECT_EQ(important_.filter("[GSM] Disconnected from " + pty_.ReceiverEnd()).size(), 1)
        << important_.join("\n").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Events(station_).contains("trouble 354"); }, 5000));

    // The modem comes back with what it stored (nothing was deleted): the reconnect tick opens it.
    ASSERT_TRUE(pty_.Plug(stored));
    app_->gsm().TenSecondTick();
  } else {
    // The driver sends the listing again after each answer timeout; the modem answers one of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty_.modem().Count(kList) >= 2; }, 5000));
    pty_.modem().answers.remove(kList);
  }

  ASSERT_TRUE(QTest::qWaitFor([&] { return pty_.modem().stored.isEmpty() && modem().GsmCommands().isEmpty(); }, 5000))
      << pty_.modem().received.join(" ").toStdString();
  QStringList expected{"sms 001", "sms 002", "sms 003", "sms 004"};
  if (GetParam().failure == Failure::PtyCloses) {
    expected = {"sms 001", "sms 002", "trouble 354", "restore 354", "sms 003", "sms 004"};
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return Events(station_).size() >= expected.size(); }, 5000));
  EXPECT_EQ(Events(station_).join(", ").toStdString(), expected.join(", ").toStdString());
  EXPECT_EQ(important_.filter("SMS received").size(), 0) << important_.join("\n").toStdString();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
  EXPECT_EQ(modem().StatusText(), "Connected");
}

INSTANTIATE_TEST_SUITE_P(Failures, ModemFaultTest,
                         ::testing::Values(ModemCase{"PseudoTerminalCloses", Failure::PtyCloses},
                                           ModemCase{"ModemFallsSilent", Failure::ModemFallsSilent}),
                         [](const ::testing::TestParamInfo<ModemCase>& info) { return info.param.name; });

}  // namespace
}  // namespace portiva
