// The unit simulator's command line and its latency figures.
#include <gtest/gtest.h>

#include "tools/unitsim/latency_stats.h"
#include "tools/unitsim/unitsim_options.h"

namespace portiva::unitsim {
namespace {

// Splits on single spaces and drops empty pieces; there is no quoting, so no argument can contain
// a space.
QStringList Args(const char* line) { return QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts); }

TEST(TUnitSimOptions, StepsKeepTheirOrderAndTheirValues) {
  QString error;
  const auto o = ParseUnitSimArguments(
      Args("--tcp --port 4000 --key A1B2 --mode 2 --first-contact 356938035643809 --pings 3 --interval 250 "
           "--event 1,130,01,003 --frame gsm-info --wait 100 --unit 0x1A2B"),
      &error);
  ASSERT_TRUE(o.has_value()) << error.toStdString();
  EXPECT_TRUE(o->tcp);
  EXPECT_EQ(o->port, 4000);
  EXPECT_EQ(o->unit, 0x1A2B);
  EXPECT_TRUE(o->cipher.encrypted);
  EXPECT_EQ(o->cipher.mode, 2);
  EXPECT_EQ(o->cipher.keyHex, "A1B2");
  using K = TScenarioStep::Kind;
  // Five steps: first contact, pings, event, frame and wait; --tcp, --port, --key, --mode and
  // --unit set options and make no step.
  ASSERT_EQ(o->steps.size(), 5);
  EXPECT_EQ(o->steps[0].kind, K::FirstContact);
  EXPECT_EQ(o->steps[0].imei, "356938035643809");
  EXPECT_EQ(o->steps[1].kind, K::Pings);
  EXPECT_EQ(o->steps[1].count, 3);
  EXPECT_EQ(o->steps[1].milliseconds, 250);  // --interval after --pings still applies
  EXPECT_EQ(o->steps[2].event.Digits(), "113001003");
  EXPECT_EQ(o->steps[3].frameName, "gsm-info");
  EXPECT_EQ(o->steps[4].milliseconds, 100);
}

TEST(TUnitSimOptions, RefusesWhatWouldSendNonsense) {
  // Each line breaks one rule: "ABC" has three characters and "XYZW" is not hex, mode 3, an IMEI
  // of five digits, a three-character account, an unknown frame and event, port 0, a unit above 16
  // bits, --port without a value, and an unknown option.
  for (const char* line : {"--key ABC", "--key XYZW", "--mode 3", "--imei 12345", "--account 123",
                           "--frame nonsense", "--event 9,999,99,999", "--port 0", "--unit 0x10000",
                           "--port", "--bogus"}) {
    SCOPED_TRACE(line);
    QString error;
    EXPECT_FALSE(ParseUnitSimArguments(Args(line), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(TUnitSimOptions, LoadModeAndHelp) {
  // A null error pointer must be accepted.
  const auto o = ParseUnitSimArguments(Args("--load --units 500 --rate 0 --seconds 3"), nullptr);
  ASSERT_TRUE(o.has_value());
  EXPECT_TRUE(o->load);
  EXPECT_EQ(o->units, 500);
  EXPECT_EQ(o->rate, 0);
  EXPECT_EQ(o->seconds, 3);
  EXPECT_TRUE(ParseUnitSimArguments(Args("--help"), nullptr)->help);
  // The usage text names every frame name the parser takes.
  for (const QString& name : FrameNames()) EXPECT_TRUE(UnitSimUsage().contains(name));
}

TEST(TLatencyStats, NearestRankPercentiles) {
  TLatencyStats s;
  // With no samples, every percentile reads 0.
  EXPECT_EQ(s.Percentile(99), 0);
  for (int i = 100; i >= 1; --i) s.Add(i);  // out of order on purpose
  // With 1..100 held, percentile p picks the value of rank p, and 0 falls back to the smallest
  // value, 1.
  EXPECT_EQ(s.Percentile(50), 50);
  EXPECT_EQ(s.Percentile(99), 99);
  EXPECT_EQ(s.Percentile(100), 100);
  EXPECT_EQ(s.Percentile(0), 1);
  // Now 101 values are held; the 100th percentile is the largest.
  s.Add(1000);
  EXPECT_EQ(s.Percentile(100), 1000);
}

}  // namespace
}  // namespace portiva::unitsim
