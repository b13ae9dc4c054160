/*
 * Builds the Prometheus text page from a TWebMetrics snapshot, writing each sample as a HELP line,
 * a TYPE line and a value line. Where the receiver's status report is present its figures win;
 * otherwise the device table and live state fill in.
 */
#include "web/web_metrics.h"

namespace portiva {

namespace {

// For name "x", type "gauge" and value 3 this appends "# HELP x …", "# TYPE x gauge" and "x 3",
// each line ending in a newline.
void Metric(QByteArray& out, const char* name, const char* type, const char* help, qint64 value) {
  out += QByteArray("# HELP ") + name + ' ' + help + '\n';
  out += QByteArray("# TYPE ") + name + ' ' + type + '\n';
  out += QByteArray(name) + ' ' + QByteArray::number(value) + '\n';
}

}  // namespace

QByteArray MetricsText(const TWebMetrics& m) {
  QByteArray out;
  // A plain pointer to the report lets each sample below choose its source with one s ? … : …
  // test.
  const TReceiverStatusReport* s = m.status ? &*m.status : nullptr;
  Metric(out, "portiva_receiver_link_up", "gauge", "1 while the gateway's own link to the receiver is registered.",
         m.linkUp ? 1 : 0);
  Metric(out, "portiva_units_in_use", "gauge", "Units in use in the receiver.", s ? s->unitsInUse : m.unitsInUse);
  // Samples only the report carries have no fallback, so without a report they are left out rather
  // than written as zero.
  if (s) Metric(out, "portiva_frames_received_total", "counter", "Frames received from units.", s->framesReceived);
  Metric(out, "portiva_events_received_total", "counter", "Valid Contact ID events received from units.",
         s ? s->eventsReceived : m.live.received);
  Metric(out, "portiva_commands_sent_total", "counter", "Commands sent to units.", s ? s->commandsSent : m.live.sent);
  Metric(out, "portiva_events_pending", "gauge", "Events waiting for the monitoring station.",
         s ? s->pending : m.live.pending);
  if (s) {
    Metric(out, "portiva_oldest_pending_event_age_seconds", "gauge",
           "Age of the oldest event waiting for the monitoring station (0 when none waits).", s->oldestPendingSeconds);
  }
  Metric(out, "portiva_station_link_up", "gauge", "1 while the monitoring station answers in time.",
         (s ? s->stationOnline : m.live.stationOnline) ? 1 : 0);
  if (s) {
    Metric(out, "portiva_viewers_connected", "gauge", "Viewer programs registered at the receiver.", s->viewers);
    Metric(out, "portiva_web_api_clients_connected", "gauge", "Web API links registered at the receiver.",
           s->webClients);
    Metric(out, "portiva_event_journal_bytes", "gauge", "Size of the event journal on disk.", s->journalBytes);
  }
  Metric(out, "portiva_web_sessions", "gauge", "Browser sessions logged in to the gateway.", m.sessions);
  Metric(out, "portiva_web_live_sockets", "gauge", "Live console sockets open.", m.liveSockets);
  return out;
}

}  // namespace portiva
