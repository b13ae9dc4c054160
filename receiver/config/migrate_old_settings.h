#pragma once
// The one-time conversion of the old flat "Portiva.ini" into "appSettings.ini".
// Main thread only; works on the instance of GetSettings().

#include "receiver/config/settings_reader.h"

namespace portiva {

// When `folder` holds "Portiva.ini": reads it into GetSettings() (as Windows-1252), moves it aside
// as "Portiva.ini.old" (replacing an older one; owner-only, it holds the lock pass phrase) and
// writes the settings to "appSettings.ini", so the next start finds nothing to convert. Failures
// go to `onError` and do not stop the later steps: ("delete error = <errno>", none), ("chmod
// error = <errno>", none), ("rename error = <errno>", none), ("ReadSettings", exception) and
// ("SaveSettings", exception).
void MigrateOldSettings(const QString& folder, const TSettingsErrorEvent& onError);

}  // namespace portiva
