// TLinkListener over loopback: a burst of connects is taken in slices, one per event-loop turn.
#include "common/link_listener.h"

#include <gtest/gtest.h>

#include "common/sliced_tcp_server.h"
#include "tests/support/connect_burst.h"

namespace portiva {
namespace {

TEST(LinkListenerTest, ABurstOfConnectsIsTakenInSlicesBetweenOtherWorkAndNoneIsLost) {
  constexpr int kPeers = 45;  // within the system's listen backlog, so that all wait at once
  TLinkListener listener;
  ASSERT_TRUE(listener.Listen(0, nullptr));
  const std::vector<int> perTurn =
      test::ConnectsPerTurn(listener.LocalPort(), kPeers, [&] { return int(listener.OpenConnections().size()); });
  ASSERT_FALSE(perTurn.empty()) << "not every connect was taken";
  for (int count : perTurn) EXPECT_LE(count, TSlicedTcpServer::kAcceptsPerTurn);
}

}  // namespace
}  // namespace portiva
