// The station's TCP link against a peer on loopback: a message goes to the system directly, and
// what the system does not take at once still arrives whole and in order behind what it took,
// with the messages sent meanwhile after it.
#include "receiver/station/tcp_byte_link.h"

#include <gtest/gtest.h>

#include "tests/receiver/station/station_peers.h"

namespace portiva {
namespace {

TEST(TcpByteLinkTest, BlocksLargerThanTheSystemTakesArriveWholeAndInOrder) {
  test::TcpStation station;
  TTcpByteLink link(QStringLiteral("127.0.0.1"), station.Port());
  link.Open();
  ASSERT_TRUE(station.WaitConnections(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.IsOpen(); }, 3000));
  QByteArray expected;
  for (int i = 0; i < 2; ++i) {
    // Far more than a loopback socket takes in one go: the rest waits in the socket's buffer.
    const QByteArray large(4 << 20, char('a' + i));
    const QByteArray line = "5077 181234E13001015" + QByteArray::number(i) + "\x14";
    link.Send(large);
    link.Send(line);
    expected += large + line;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return station.Received().size() >= expected.size(); }, 20000));
  EXPECT_EQ(station.Received().size(), expected.size());
  EXPECT_TRUE(station.Received() == expected) << "bytes out of order";
}

}  // namespace
}  // namespace portiva
