#pragma once
// Closing unit connections from the interpreter: a served connection after its answer went out,
// and a superseded one at once. Main thread only. The transport deletes a connection once it has
// disconnected; unit records hold QPointers, which turn null then.

#include <QString>

class QTcpSocket;

namespace portiva {

struct TUnitStruct;

// The unit's connection, if any, is taken from its record (the reference is cleared) and closed
// once the bytes written to it have gone out.
void CloseServedConnection(TUnitStruct& unit);
// Closes a connection at once, dropping anything unsent.
void CloseSupersededConnection(QTcpSocket* connection);

// "address:port" of a connection's peer, for the close lines.
QString PeerText(const QTcpSocket* connection);

}  // namespace portiva
