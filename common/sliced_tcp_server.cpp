#include "common/sliced_tcp_server.h"

namespace portiva {

TSlicedTcpServer::TSlicedTcpServer(QObject* parent) : QTcpServer(parent) {
  // QTcpServer accepts in a loop and signals each connect at once; it stops accepting once this
  // many wait, and takes the next ones only after they are taken, on a later turn.
  setMaxPendingConnections(kAcceptsPerTurn);
  connect(this, &QTcpServer::newConnection, this, &TSlicedTcpServer::Schedule);
}

void TSlicedTcpServer::Schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        scheduled_ = false;
        emit connectionsWaiting();
      },
      Qt::QueuedConnection);
}

}  // namespace portiva
