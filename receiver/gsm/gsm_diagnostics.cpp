#include "receiver/gsm/gsm_diagnostics.h"

namespace portiva {
// Defines the category with info and above on by default and debug off.
Q_LOGGING_CATEGORY(lcGsm, "portiva.gsm", QtInfoMsg)
}  // namespace portiva
