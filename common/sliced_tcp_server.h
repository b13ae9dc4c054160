#pragma once
// TSlicedTcpServer: a QTcpServer that hands a burst of connects over kAcceptsPerTurn at a time,
// one slice per event-loop turn, so that whatever else the loop serves is not held up behind a
// thousand units connecting at once. Main thread only; owns what it has accepted until taken.

#include <QTcpServer>

namespace portiva {

class TSlicedTcpServer : public QTcpServer {
  Q_OBJECT
 public:
  static constexpr int kAcceptsPerTurn = 16;

  explicit TSlicedTcpServer(QObject* parent = nullptr);

 signals:
  // Once per turn while connects wait: take them all with nextPendingConnection (at most
  // kAcceptsPerTurn wait; the system keeps the rest in its backlog until a later turn).
  void connectionsWaiting();

 private:
  void Schedule();

  bool scheduled_ = false;
};

}  // namespace portiva
