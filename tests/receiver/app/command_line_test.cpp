// The --events options of the command line: each filter read into the query, bad values refused.
#include "receiver/app/command_line.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

// Puts a program name first, so each case lists only the options that follow it, the way a real
// command line arrives.
TCommandLine Parse(QStringList args) {
  args.prepend(QStringLiteral("portiva"));
  return ParseCommandLine(args);
}

// A date alone reads as midnight of that day. "00AB" reads as hexadecimal unit 0xAB, while the
// account and the code stay text as given.
TEST(CommandLineTest, EventsWithEveryFilter) {
  const TCommandLine c = Parse({"--events", "--data-dir", "/tmp/x", "--since", "2026-05-01", "--until",
                               "2026-05-02 10:30", "--unit", "00AB", "--account", "1234", "--code", "E602",
                               "--pending"});
  ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
  EXPECT_TRUE(c.showEvents);
  EXPECT_EQ(c.dataDir, "/tmp/x");
  EXPECT_EQ(c.events.Since, QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
  EXPECT_EQ(c.events.Until, QDateTime(QDate(2026, 5, 2), QTime(10, 30)));
  EXPECT_EQ(c.events.Unit, 0xAB);
  EXPECT_EQ(c.events.Account, "1234");
  EXPECT_EQ(c.events.Code, "E602");
  EXPECT_TRUE(c.events.PendingOnly);
}

// Each case must leave a non-empty error: a date that is not one, a two-digit unit, a
// two-character code, an option missing its value, and a filter given without --events.
TEST(CommandLineTest, BadEventFiltersAreRefused) {
  const QStringList cases[] = {
      {"--events", "--since", "yesterday"},
      {"--events", "--unit", "12"},
      {"--events", "--code", "60"},
      {"--events", "--account"},
      {"--pending"},  // a filter without --events
  };
  for (const QStringList& args : cases) {
    // The joined arguments name the failing case in the test output.
    EXPECT_FALSE(Parse(args).error.isEmpty()) << args.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace portiva
