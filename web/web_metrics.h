#pragma once
// The gateway's /metrics page in the Prometheus text format, made from what the receiver last sent
// over the link. Pure; any thread.

#include <QByteArray>

#include <optional>

#include "common/link_query_format.h"
#include "web/live_json.h"

namespace portiva {

struct TWebMetrics {
  bool linkUp = false;  // the gateway's own link is registered
  int unitsInUse = 0;   // from the device table, when the receiver sent no status
  TLiveState live;      // the counters and station state pushed to every client
  // The receiver's answer to the last status request; without one (a receiver that does not answer
  // them) the samples only it has are left out.
  std::optional<TReceiverStatusReport> status;
  int sessions = 0;
  int liveSockets = 0;
};

QByteArray MetricsText(const TWebMetrics& metrics);

}  // namespace portiva
