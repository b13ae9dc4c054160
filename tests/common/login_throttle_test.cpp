// TLoginThrottle: five failures in a minute block an address, blocks grow to 15 minutes, running
// checks count, and a success or a quiet quarter of an hour forgets the address.
#include "common/login_throttle.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

const QDateTime kStart(QDate(2026, 3, 5), QTime(14, 0, 0));
const QString kAddress = QStringLiteral("203.0.113.7");

// Holds one throttle plus a clock that the tests move by hand, so no real time passes.
class LoginThrottleTest : public ::testing::Test {
 protected:
  // Five checked failures, a second apart; the block the last one began, if any.
  std::optional<TLoginThrottle::Block> FailFive() {
    std::optional<TLoginThrottle::Block> block;
    // Each round starts a check and finishes it as a failure. Only the fifth may return a block.
    for (int i = 0; i < TLoginThrottle::kMaxFailures; ++i) {
      EXPECT_TRUE(throttle_.StartCheck(kAddress, now_));
      block = throttle_.Finished(kAddress, now_, false);
      if (i + 1 < TLoginThrottle::kMaxFailures) {
        EXPECT_FALSE(block);
      }
      // One second apart, so all five failures fall inside one minute.
      now_ = now_.addSecs(1);
    }
    return block;
  }

  TLoginThrottle throttle_;
  QDateTime now_ = kStart;
};

// Block lengths double from one minute, 1, 2, 4, 8, then stop at 15 minutes. The attempts reported
// grow by 5 failures per round, plus the 2 refused calls made during the previous block.
TEST_F(LoginThrottleTest, BlocksGrowFromOneMinuteToAQuarterOfAnHour) {
  const qint64 minute = 60'000;
  const qint64 expected[] = {minute, 2 * minute, 4 * minute, 8 * minute, 15 * minute, 15 * minute};
  int attempts = 0;
  for (const qint64 duration : expected) {
    SCOPED_TRACE(duration);
    const auto block = FailFive();
    attempts += 5;
    ASSERT_TRUE(block);
    EXPECT_EQ(block->durationMs, duration);
    EXPECT_EQ(block->attempts, attempts);
    // now_ is one second past the fifth failure, so the block ends at that failure plus its
    // duration. In round one the failures fall at 14:00:00–14:00:04, so the block ends at
    // 14:01:04.
    const QDateTime end = now_.addSecs(-1).addMSecs(duration);
    EXPECT_FALSE(throttle_.Admits(kAddress, end.addMSecs(-1)));
    EXPECT_FALSE(throttle_.StartCheck(kAddress, end.addMSecs(-1)));
    attempts += 2;
    EXPECT_TRUE(throttle_.Admits(kAddress, end));
    EXPECT_TRUE(throttle_.Admits(QStringLiteral("203.0.113.8"), now_)) << "other addresses are not held up";
    // The next round starts exactly when the block ends.
    now_ = end;
  }
}

// Four failures at 14:00:00 stop counting 60 s later. Five started but unfinished checks then fill
// the limit: a sixth StartCheck is refused while Admits still passes. Finishing the five as
// failures begins a block on the fifth.
TEST_F(LoginThrottleTest, FailuresOlderThanAMinuteAndRunningChecksCount) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(throttle_.StartCheck(kAddress, now_));
    EXPECT_FALSE(throttle_.Finished(kAddress, now_, false));
  }
  now_ = now_.addSecs(60);  // the four fall out of the window
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(throttle_.StartCheck(kAddress, now_));
  EXPECT_FALSE(throttle_.StartCheck(kAddress, now_)) << "five checks are running";
  EXPECT_TRUE(throttle_.Admits(kAddress, now_));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle_.Finished(kAddress, now_, false));
  EXPECT_TRUE(throttle_.Finished(kAddress, now_, false));
}

// A success after a block resets the doubling, so the next five failures get the first length
// again. After a quiet period as long as a first block plus a longest one, the attempts restart at
// 5.
TEST_F(LoginThrottleTest, ASuccessOrAQuietQuarterOfAnHourForgetsTheAddress) {
  ASSERT_TRUE(FailFive());
  now_ = now_.addSecs(60);
  ASSERT_TRUE(throttle_.StartCheck(kAddress, now_));
  EXPECT_FALSE(throttle_.Finished(kAddress, now_, true));
  EXPECT_EQ(FailFive()->durationMs, TLoginThrottle::kFirstBlockMs) << "the success forgot the first block";

  now_ = now_.addMSecs(TLoginThrottle::kFirstBlockMs + TLoginThrottle::kLongestBlockMs);
  const auto block = FailFive();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->durationMs, TLoginThrottle::kFirstBlockMs);
  EXPECT_EQ(block->attempts, 5);
}

}  // namespace
}  // namespace portiva
