#pragma once
// The live console's messages: what the gateway pushes to a browser over its WebSocket, made from
// the receiver's link messages. TLiveState keeps the counters, whose every push is the whole
// snapshot. Pure functions; any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace portiva {

struct TLiveState {
  qint64 received = 0;
  qint64 sent = 0;
  qint64 pending = 0;
  bool stationOnline = false;
};

// The browser message of one link message (log lines, counters, station); nullopt for a CmdId the
// console does not show (the device table is announced by DevicesJson). Updates `state`.
std::optional<QJsonObject> LiveJsonOf(TLiveState& state, int cmdId, const QByteArray& data);

QJsonObject HelloJson(const QString& user, const QString& appStarted);
QJsonObject CountersJson(const TLiveState& state);
QJsonObject StationJson(const TLiveState& state);
QJsonObject LinkJson(const QString& text, bool up);
QJsonObject DevicesJson(qint64 version, int total);

// A browser message: true only for {"type":"ping"}.
bool IsPing(const QByteArray& message);

}  // namespace portiva
