#pragma once
// TSessionLink: one link connection of the gateway to the receiver's web API port, registered under
// a "webAPI-" name (see viewer_message_format.h for "webAPI-~") with a login that the receiver
// checks. It decides the login (the receiver answers an accepted one at once, with the device table
// or the link state, and closes a refused one), then hands on what the receiver sends. Main thread
// only; borrows the clock, which must outlive it; owns its link client.

#include <QObject>
#include <QString>
#include <QTimer>

#include "common/cl_sock.h"

namespace portiva {

class TClock;

struct TSessionLinkSetup {
  QString address;  // the receiver, IPv4
  quint16 port = 0;
  QString clientName;  // "webAPI-..."
  QString login;       // empty: the plain registration (a receiver without UseWebApiAuth)
  QString password;
  int loginTimeoutMs = 10'000;  // no verdict by then: the receiver counts as unreachable
  TClSockTimings timings = {.ackMs = 120'000, .reconnectMs = 5'000, .linkTestMs = 600'000, .partialMs = 60'000};
};

class TSessionLink : public QObject {
  Q_OBJECT
 public:
  enum class State {
    LoggingIn,
    Accepted,    // registered; reconnects by itself after a loss
    Refused,     // the receiver closed the link before answering: closed for good
    Unreachable, // no connection, or no verdict in time: closed for good
  };

  TSessionLink(const TClock& clock, TSessionLinkSetup setup, QObject* parent = nullptr);

  // Connects and registers; the verdict follows as loginDecided.
  void Start();
  void Stop();
  // Queues a data message for the receiver ("Srv").
  void Send(quint8 cmdId, const QByteArray& data);

  State state() const { return state_; }
  // Connected and answered since the last connect: the receiver has registered the link.
  bool Registered() const { return registered_; }
  QString ClientName() const { return setup_.clientName; }

 signals:
  void loginDecided(portiva::TSessionLink::State state);
  void message(int cmdId, const QByteArray& data);
  // The link as the viewer shows it: "Connected" / "Disconnected".
  void linkChanged(const QString& text, bool up);

 private:
  void Decide(State state);
  void OnConnected();
  void OnDisconnected();
  void OnMessage(int cmdId, const QByteArray& data);

  TSessionLinkSetup setup_;
  TClSock link_;
  QTimer loginTimer_;
  State state_ = State::LoggingIn;
  bool connected_ = false;
  bool registered_ = false;
};

}  // namespace portiva
