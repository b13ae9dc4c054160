/*
 * Defines the station logging category, showing info messages and above by default.
 */
#include "receiver/station/station_diagnostics.h"

namespace portiva {
Q_LOGGING_CATEGORY(lcStation, "portiva.station", QtInfoMsg)
}  // namespace portiva
