#pragma once
// The system's error number and text behind a socket error Qt reported, and a peer's reset told from its
// close. Pure functions; the probe is a child of its socket and runs on the socket's thread.

#include <QAbstractSocket>
#include <QObject>
#include <QString>

namespace portiva {

struct TOsSocketError {
  int number = 0;  // errno; 0 when the error has no system number (a name that was not found)
  QString text;    // the system's text for the number, else Qt's text
};

// The system error of a Qt socket error. Qt keeps no errno, but its text is the system's own
// message or, for some connect errors, a fixed text of its own; both lead back to the number.
TOsSocketError OsSocketError(QAbstractSocket::SocketError error, const QString& qtText);
// ECONNRESET with its text: what a peer's reset is in the system's terms.
TOsSocketError PeerResetError();

// Tells a reset by the peer from its ordinary close, which Qt reports alike. It holds a second
// descriptor of the connection while the socket is connected (Qt has closed its own by the time
// it reports the close), and lets it go when the socket is unconnected, so it never keeps a
// connection open longer than the socket does.
class TPeerResetProbe final : public QObject {
  Q_OBJECT
 public:
  // Becomes a child of the socket; watches it from now on (also when it is connected already).
  explicit TPeerResetProbe(QAbstractSocket& socket);
  ~TPeerResetProbe() override;

  // True when the connection ended with a reset from the peer; ask it on the socket's
  // RemoteHostClosedError, before the socket is unconnected.
  bool PeerReset() const;

 private:
  void Watch(QAbstractSocket::SocketState state);
  void Release();

  QAbstractSocket& socket_;
  int descriptor_ = -1;
};

}  // namespace portiva
