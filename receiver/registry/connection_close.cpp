/*
 * Closes unit connections: a served one gracefully after flushing, detached from its record first,
 * and a superseded one abruptly. PeerText formats the peer for the log lines.
 */
#include "receiver/registry/connection_close.h"

#include <QHostAddress>
#include <QTcpSocket>

#include "receiver/registry/unit_struct.h"

namespace portiva {

void CloseServedConnection(TUnitStruct& unit) {
  QTcpSocket* connection = unit.connection.data();
  unit.connection = nullptr;
  if (!connection) return;
  connection->flush();
  connection->disconnectFromHost();
}

void CloseSupersededConnection(QTcpSocket* connection) {
  if (connection) connection->abort();
}

QString PeerText(const QTcpSocket* connection) {
  if (!connection) return QStringLiteral(":0");
  bool isV4 = false;
  // IPv4-mapped IPv6 peers come out in dotted IPv4 form; other IPv6 peers keep their IPv6 text.
  const quint32 v4 = connection->peerAddress().toIPv4Address(&isV4);
  const QString address = isV4 ? QHostAddress(v4).toString() : connection->peerAddress().toString();
  return address + QLatin1Char(':') + QString::number(connection->peerPort());
}

}  // namespace portiva
