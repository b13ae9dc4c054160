// TSendTestManager: the link test becomes due on every tick and the owner's pump is asked to run.
#include "common/send_test_manager.h"

#include <QTest>
#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(TSendTestManager, TicksMarkTheTestDueOnlyWhileActive) {
  int pumps = 0;
  TSendTestManager manager(20, [&] { ++pumps; });
  QTest::qWait(60);
  EXPECT_EQ(pumps, 0);  // created disabled
  manager.SetActive(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pumps > 0; }, 5000));
  EXPECT_TRUE(manager.Due());
  manager.ClearDue();
  manager.SetActive(false);
  const int seen = pumps;
  QTest::qWait(60);
  EXPECT_EQ(pumps, seen);
  EXPECT_FALSE(manager.Due());
}

}  // namespace
}  // namespace portiva
