/*
 * Drives TWatchDog, TPStringList_SelfDeletingItems and TSimpleWatchDog through a live Qt event
 * loop. Each test starts keys or the timer, then waits with qWait, qWaitFor or a QSignalSpy, and
 * checks which timeout or itemDeleted notifications arrive and when. Keys match without regard to
 * letter case. A restart moves the deadline, and Stop, Clear and destruction silence whatever was
 * pending. Every wait is bounded by kWaitLimit, so a broken helper fails the test instead of
 * hanging it.
 */
#include "common/watch_dog.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace portiva {
namespace {

// Waits are built from it: 2 * kInterval is 80 ms of extra silence after a firing.
constexpr int kInterval = 40;      // ms; short so that the tests stay fast
constexpr int kWaitLimit = 5000;   // ms; only reached when something is broken

// The restart comes 20 ms into a 40 ms interval. If the deadline were kept, firedAfter would be
// about 20, so firedAfter >= 40 shows the countdown began again at the second Start.
TEST(TWatchDog, RestartedKeyFiresOnceOneIntervalAfterTheLastStart) {
  TWatchDog dog(kInterval);
  QSignalSpy spy(&dog, &TWatchDog::timeout);
  QElapsedTimer sinceRestart;
  dog.Start(QStringLiteral("Unit1"));
  QTest::qWait(kInterval / 2);
  dog.Start(QStringLiteral("UNIT1"));  // the same key in other letters: a restart
  sinceRestart.start();
  qint64 firedAfter = -1;
  QObject::connect(&dog, &TWatchDog::timeout, &dog, [&] { firedAfter = sinceRestart.elapsed(); });
  ASSERT_TRUE(spy.wait(kWaitLimit));
  EXPECT_GE(firedAfter, kInterval);
  // Two more intervals of silence would reveal a second timeout if the differently spelled Start
  // had added a separate entry.
  QTest::qWait(2 * kInterval);
  ASSERT_EQ(spy.count(), 1);
  // The stored key keeps the spelling it got first, so a restart only refreshes its time.
  EXPECT_EQ(spy[0][0].toString(), QStringLiteral("Unit1"));  // the spelling of the first start
}

TEST(TWatchDog, StoppedAndClearedKeysNeverFire) {
  TWatchDog dog(kInterval);
  QStringList fired;
  QObject::connect(&dog, &TWatchDog::timeout, &dog, [&](const QString& key) { fired << key; });
  dog.Start(QStringLiteral("a"));
  dog.Start(QStringLiteral("b"));
  // "A" removes "a" because stopping ignores case, so only "b" is left to expire.
  dog.Stop(QStringLiteral("A"));
  dog.Stop(QStringLiteral("unknown"));  // ignored
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, kWaitLimit));
  // One more interval after the first firing gives any stray timeout time to arrive.
  QTest::qWait(kInterval);
  EXPECT_EQ(fired, QStringList{QStringLiteral("b")});

  fired.clear();
  dog.Start(QStringLiteral("c"));
  dog.Start(QStringLiteral("d"));
  // Both "c" and "d" are dropped, while a key started afterwards is still timed, so the helper
  // stays usable after Clear.
  dog.Clear();
  dog.Start(QStringLiteral("after clear"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, kWaitLimit));
  QTest::qWait(kInterval);
  EXPECT_EQ(fired, QStringList{QStringLiteral("after clear")});
}

TEST(TWatchDog, DestroyedHelperFiresNothing) {
  auto doomed = std::make_unique<TWatchDog>(kInterval);
  int doomedFired = 0;
  QObject::connect(doomed.get(), &TWatchDog::timeout, [&] { ++doomedFired; });
  doomed->Start(QStringLiteral("x"));
  TWatchDog sentinel(kInterval);
  QSignalSpy sentinelSpy(&sentinel, &TWatchDog::timeout);
  // Both helpers share one interval, so once the sentinel fires the doomed deadline has passed; a
  // zero count then means destruction cancelled the key.
  sentinel.Start(QStringLiteral("x"));  // started after, so it fires after the doomed key would have
  doomed.reset();
  ASSERT_TRUE(sentinelSpy.wait(kWaitLimit));
  EXPECT_EQ(doomedFired, 0);
}

TEST(TWatchDog, HandlerMayRestartItsKeyOrDestroyTheHelper) {
  TWatchDog dog(kInterval);
  int rounds = 0;
  QObject::connect(&dog, &TWatchDog::timeout, &dog, [&](const QString& key) {
    // Rounds 1 and 2 restart the key from inside its own timeout; round 3 lets it lapse.
    if (++rounds < 3) dog.Start(key);  // the expired key is already gone, so this lists it anew
  });
  dog.Start(QStringLiteral("periodic"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return rounds == 3; }, kWaitLimit));

  auto* selfDestroying = new TWatchDog(kInterval);
  bool destroyed = false;
  // "two" is still pending when the helper deletes itself in the handler for "one"; the wait below
  // lets any timer left behind reach the freed object.
  QObject::connect(selfDestroying, &TWatchDog::timeout, [&] { delete selfDestroying; });
  QObject::connect(selfDestroying, &QObject::destroyed, [&] { destroyed = true; });
  selfDestroying->Start(QStringLiteral("one"));
  selfDestroying->Start(QStringLiteral("two"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed; }, kWaitLimit));
  QTest::qWait(2 * kInterval);  // the freed timers must stay silent
}

TEST(TPStringList_SelfDeletingItems, ItemLeavesTheListBeforeTheNotification) {
  TPStringList_SelfDeletingItems list(kInterval);
  bool listedDuringNotification = true;
  int deleted = 0;
  QObject::connect(&list, &TPStringList_SelfDeletingItems::itemDeleted, &list, [&] {
    ++deleted;
    // Contains is read from inside the notification, so the list must drop the item before
    // emitting.
    listedDuringNotification = list.Contains(QStringLiteral("+37060000000"));
  });
  list.Start(QStringLiteral("+37060000000"));
  list.Start(QStringLiteral("Other"));
  EXPECT_TRUE(list.Contains(QStringLiteral("+37060000000")));
  EXPECT_TRUE(list.Contains(QStringLiteral("OTHER")));
  // The case-insensitive stop removes "Other" before it expires, so only the first item is ever
  // notified.
  list.Stop(QStringLiteral("other"));
  EXPECT_FALSE(list.Contains(QStringLiteral("Other")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return deleted > 0; }, kWaitLimit));
  EXPECT_FALSE(listedDuringNotification);
  QTest::qWait(kInterval);
  EXPECT_EQ(deleted, 1);  // the stopped item was not notified
}

TEST(TSimpleWatchDog, StartsStoppedFiresOnceAndCanBeStopped) {
  TSimpleWatchDog dog(kInterval);
  EXPECT_FALSE(dog.Running());
  bool runningWhenFired = true;
  QSignalSpy spy(&dog, &TSimpleWatchDog::timeout);
  // Running() is read from inside the handler to show the dog already counts as stopped when it
  // notifies.
  QObject::connect(&dog, &TSimpleWatchDog::timeout, &dog, [&] { runningWhenFired = dog.Running(); });
  dog.Restart();
  EXPECT_TRUE(dog.Running());
  ASSERT_TRUE(spy.wait(kWaitLimit));
  EXPECT_FALSE(runningWhenFired);
  QTest::qWait(2 * kInterval);
  EXPECT_EQ(spy.count(), 1);

  TSimpleWatchDog sentinel(kInterval);
  QSignalSpy sentinelSpy(&sentinel, &TSimpleWatchDog::timeout);
  dog.Restart();
  sentinel.Restart();
  // The sentinel was restarted just after the dog with the same interval, so its firing proves the
  // dog's deadline passed; the count staying at 1 shows Stop cancelled it.
  dog.Stop();
  EXPECT_FALSE(dog.Running());
  ASSERT_TRUE(sentinelSpy.wait(kWaitLimit));
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace portiva
