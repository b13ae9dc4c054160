/*
 * Tests TGsmFailureReporter. It turns a change in the modem or network failure state into a com
 * trouble or restore event, which it passes to a sink callback, and it then calls a save callback.
 * The fixture collects the events, counts the saves and fills the settings that the events are
 * built from.
 */
#include "receiver/gsm/gsm_failure_reporter.h"

#include <gtest/gtest.h>

#include <vector>

#include "receiver/config/settings.h"
#include "receiver/station/ms_data.h"

namespace portiva {
namespace {

class GsmFailureReporterTest : public ::testing::Test {
 protected:
  // The lambdas capture this, and reporter_ is declared last, so events_ and saves_ already exist
  // when it is built.
  GsmFailureReporterTest()
      : reporter_(
            settings_, [this](std::unique_ptr<TAbstractMsData> e) { events_.push_back(std::move(e)); },
            [this] { ++saves_; }) {
    settings_.GSMmodemFailDetection = true;
    settings_.GSMnetworkFailDetection = true;
    settings_.GSMmodem_CIDMsg = QStringLiteral("35400999");
    // The 8-digit CID message is split 3/2/3. For example, "35800123" gives event code "358",
    // group "00" and zone "123", as the first test checks.
    settings_.GSMnetwork_CIDMsg = QStringLiteral("35800123");
    settings_.GSMReceiverNumber = 7;
    settings_.GSMLineNumber = 9;
    settings_.CTFlood_VantorAccountID = QStringLiteral("ABCDEF12");
  }

  TSettings settings_;
  std::vector<std::unique_ptr<TAbstractMsData>> events_;
  int saves_ = 0;
  TGsmFailureReporter reporter_;
};

TEST_F(GsmFailureReporterTest, ReportsEachChangeOnceWithTheConfiguredEvent) {
  reporter_.SetGsmNetworkFailure(true);
  reporter_.SetGsmNetworkFailure(true);  // no change: nothing
  reporter_.SetGsmNetworkFailure(false);
  // One event per real change: a trouble event, then a restore. Each change also saves once.
  ASSERT_EQ(events_.size(), 2u);
  const auto* trouble = dynamic_cast<const TMsComTrouble*>(events_[0].get());
  ASSERT_NE(trouble, nullptr);
  EXPECT_EQ(trouble->ReceiverNumber, 7);
  EXPECT_EQ(trouble->LineNumber, 9);
  EXPECT_EQ(trouble->Account, QStringLiteral("ABCDEF12"));
  EXPECT_EQ(trouble->EventCode, QStringLiteral("358"));
  EXPECT_EQ(trouble->Group, QStringLiteral("00"));
  EXPECT_EQ(trouble->Zone, QStringLiteral("123"));
  EXPECT_NE(dynamic_cast<const TMsComRestore*>(events_[1].get()), nullptr);
  // After the restore the network flag is false again, and the modem flag was never touched.
  EXPECT_FALSE(settings_.GSMnetworkFailDetected);
  EXPECT_FALSE(settings_.GSMmodemFailDetected);
  EXPECT_EQ(saves_, 2);
}

TEST_F(GsmFailureReporterTest, AnInvalidCidMessageStillStoresAndSavesTheState) {
  // The messages are 7 digits, 9 digits, one with a non-digit and an empty one. Negating the
  // stored flag makes every call a real change. Each change is stored and saved, but no event is
  // built from a malformed message.
  for (const char* msg : {"3540099", "354009990", "35400A99", ""}) {
    settings_.GSMmodem_CIDMsg = QLatin1String(msg);
    const int saves = saves_;
    reporter_.SetGsmModemFailure(!settings_.GSMmodemFailDetected);
    EXPECT_EQ(saves_, saves + 1) << msg;
  }
  EXPECT_TRUE(events_.empty());
}

// With detection off the call is ignored entirely: no flag, no event, no save.
TEST_F(GsmFailureReporterTest, WithDetectionOffNothingIsReportedOrStored) {
  settings_.GSMmodemFailDetection = false;
  reporter_.SetGsmModemFailure(true);
  EXPECT_FALSE(settings_.GSMmodemFailDetected);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(saves_, 0);
}

}  // namespace
}  // namespace portiva
