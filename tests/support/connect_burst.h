#pragma once
// ConnectsPerTurn: a burst of loopback connects, all made before the server's event loop runs, and
// how many of them the server under test took in each event-loop turn after that; for the tests of
// servers that take a burst in slices. Test thread only.

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace portiva::test {

// peers connects to the port (keep them within the system's listen backlog, so that all wait at
// once); taken() answers how many connects the server has taken so far. The result holds, for
// every turn in which some were taken, how many; empty when the server did not take all in 5 s.
inline std::vector<int> ConnectsPerTurn(quint16 port, int peers, const std::function<int()>& taken) {
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  for (int i = 0; i < peers; ++i) {
    sockets.push_back(std::make_unique<QTcpSocket>());
    sockets.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  for (auto& socket : sockets) {
    if (!socket->waitForConnected(3000)) return {};
  }
  // A zero timer runs once per turn: the growth of taken() since the last run is that turn's share.
  std::vector<int> perTurn;
  int seen = taken();
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const int now = taken();
    if (now != seen) perTurn.push_back(now - seen);
    seen = now;
  });
  turns.start(0);
  if (!QTest::qWaitFor([&] { return seen == peers; }, 5000)) return {};
  return perTurn;
}

}  // namespace portiva::test
