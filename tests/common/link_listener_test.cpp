// TLinkListener over loopback: a burst of connects is taken in slices, one per event-loop turn.
#include "common/link_listener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace portiva {
namespace {

TEST(LinkListenerTest, ABurstOfConnectsIsTakenInSlicesBetweenOtherWorkAndNoneIsLost) {
  constexpr int kPeers = 45;  // within the system's listen backlog, so that all wait at once
  TLinkListener listener;
  ASSERT_TRUE(listener.Listen(0, nullptr));

  // A zero timer counts event-loop turns; each connect is filed under the turn it was taken in.
  int turn = 0;
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [&] { ++turn; });
  std::map<int, int> takenInTurn;
  QObject::connect(&listener, &TLinkListener::connected, [&] { ++takenInTurn[turn]; });

  std::vector<std::unique_ptr<QTcpSocket>> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<QTcpSocket>());
    peers.back()->connectToHost(QHostAddress::LocalHost, listener.LocalPort());
  }
  for (auto& peer : peers) ASSERT_TRUE(peer->waitForConnected(3000));
  turns.start(0);

  ASSERT_TRUE(QTest::qWaitFor([&] { return int(listener.OpenConnections().size()) == kPeers; }, 5000));
  int taken = 0;
  for (const auto& [atTurn, count] : takenInTurn) {
    EXPECT_LE(count, TLinkListener::kAcceptsPerTurn) << "turn " << atTurn;
    taken += count;
  }
  EXPECT_EQ(taken, kPeers);
  EXPECT_GE(takenInTurn.size(), size_t((kPeers + TLinkListener::kAcceptsPerTurn - 1) / TLinkListener::kAcceptsPerTurn));
}

}  // namespace
}  // namespace portiva
