#pragma once
// The GSM subsystem's developer diagnostics: the bytes of every block to and from the modem. Off
// by default; QT_LOGGING_RULES="portiva.gsm.debug=true" turns them on (at the next link made).
// Any thread.

#include <QLoggingCategory>

namespace portiva {
Q_DECLARE_LOGGING_CATEGORY(lcGsm)
}  // namespace portiva
