#pragma once
// The station subsystem's developer diagnostics: the bytes of every block to and from the
// monitoring station. Off by default; QT_LOGGING_RULES="portiva.station.debug=true" turns them on.
// Any thread.

#include <QLoggingCategory>

namespace portiva {
Q_DECLARE_LOGGING_CATEGORY(lcStation)
}  // namespace portiva
