// The start-up's exception boundary: whatever a start-up step raises ends the start with the
// start-up error text, and nothing escapes to end the process.
#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "receiver/app/start_up_guard.h"

namespace portiva {
namespace {

TEST(StartUpGuardTest, ARaisedStepBecomesTheStartUpError) {
  struct Case {
    std::function<void()> start;
    bool started;
    QStringList reports;
  };
  const Case cases[] = {
      {[] {}, true, {}},
      {[] { throw std::runtime_error("Cannot open Resources"); }, false,
       {QStringLiteral("Error in proc TForm1.FormCreate: Cannot open Resources")}},
      {[] { throw std::bad_alloc(); }, false, {QStringLiteral("Error in proc TForm1.FormCreate: std::bad_alloc")}},
      {[] { throw 42; }, false, {QStringLiteral("Error in proc TForm1.FormCreate: unknown exception")}},
  };
  for (const Case& c : cases) {
    QStringList reports;
    bool started = false;
    EXPECT_NO_THROW(started = GuardStartUp(c.start, [&reports](const QString& text) { reports << text; }));
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(reports, c.reports);
  }
}

}  // namespace
}  // namespace portiva
