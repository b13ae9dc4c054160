/*
 * Wraps one TClSock and turns its connect, disconnect and message signals into a single login
 * verdict. Start configures the link, arms the login timer and opens the link. The first message
 * after a connect marks the link registered and, while logging in, decides Accepted. A disconnect
 * while logging in decides Refused if a connection had been made and Unreachable if not; after
 * acceptance, a reconnect closed before any message decides Refused. Decide stops the link for
 * every verdict but Accepted, then emits loginDecided.
 */
#include "web/session_link.h"

namespace portiva {

TSessionLink::TSessionLink(const TClock& clock, TSessionLinkSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), link_(clock, setup_.timings, this) {
  loginTimer_.setSingleShot(true);
  loginTimer_.setInterval(setup_.loginTimeoutMs);
  // The timer decides only while no verdict exists yet; a late timeout after Accepted or Refused
  // changes nothing.
  connect(&loginTimer_, &QTimer::timeout, this, [this] {
    if (state_ == State::LoggingIn) Decide(State::Unreachable);
  });
  connect(&link_, &TClSock::connected, this, &TSessionLink::OnConnected);
  connect(&link_, &TClSock::disconnected, this, &TSessionLink::OnDisconnected);
  connect(&link_, &TClSock::recMsg, this,
          [this](const QString&, int cmdId, const QByteArray& data) { OnMessage(cmdId, data); });
}

void TSessionLink::Start() {
  link_.SetAddress(setup_.address);
  link_.SetPort(setup_.port);
  link_.SetClient(setup_.clientName);
  link_.SetUseViewerAuth(!setup_.login.isEmpty());
  link_.SetLogin(setup_.login);
  link_.SetPassword(setup_.password);
  state_ = State::LoggingIn;
  loginTimer_.start();
  link_.Open();
}

void TSessionLink::Stop() {
  loginTimer_.stop();
  link_.Close();
  registered_ = false;
  connected_ = false;
}

void TSessionLink::Send(quint8 cmdId, const QByteArray& data) { link_.Send(QStringLiteral("Srv"), cmdId, data); }

// state_ is set before Stop, so a disconnect reported afterwards finds a final state and returns
// early in OnDisconnected.
void TSessionLink::Decide(State state) {
  state_ = state;
  loginTimer_.stop();
  if (state != State::Accepted) Stop();
  emit loginDecided(state);
}

void TSessionLink::OnConnected() { connected_ = true; }

void TSessionLink::OnDisconnected() {
  // Both flags are read and cleared in one step, so the next connect starts unregistered.
  const bool wasConnected = std::exchange(connected_, false);
  const bool wasRegistered = std::exchange(registered_, false);
  if (state_ == State::LoggingIn) {
    // Closed after connecting but before any answer: the receiver refused the login. Without a
    // connection at all the receiver is not there.
    Decide(wasConnected ? State::Refused : State::Unreachable);
    return;
  }
  if (state_ != State::Accepted) return;
  if (wasConnected && !wasRegistered) {
    // A reconnect the receiver closed unanswered: the login no longer holds. Trying again would
    // only count failed logins against the gateway's address.
    Decide(State::Refused);
    emit linkChanged(QStringLiteral("Login refused"), false);
    return;
  }
  if (wasRegistered) emit linkChanged(QStringLiteral("Disconnected"), false);
}

void TSessionLink::OnMessage(int cmdId, const QByteArray& data) {
  // This runs once per connect; after a reconnect of an accepted link it only announces
  // "Connected" again.
  if (!registered_) {
    registered_ = true;
    if (state_ == State::LoggingIn) Decide(State::Accepted);
    emit linkChanged(QStringLiteral("Connected"), true);
  }
  emit message(cmdId, data);
}

}  // namespace portiva
