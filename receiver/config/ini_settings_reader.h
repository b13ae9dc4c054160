#pragma once
// TIniSettingsReader: reads and writes "appSettings.ini" (see ini_settings_format.h for the keys).
// Main thread only. The file holds the configuration-lock pass phrase, so it is owner-only (0600).

#include "receiver/config/settings_reader.h"

#include <QStringList>

namespace portiva {

class TIniSettingsReader : public TBaseSettingsReader {
 public:
  // `fileName`: the full path of "appSettings.ini".
  explicit TIniSettingsReader(QString fileName) : TBaseSettingsReader(std::move(fileName)) {}

  // A missing file gives every default. A file that exists but cannot be read is reported through
  // OnError with the place "ReadSettings" and leaves the instance as it was. A key set more than
  // once takes its first value and is named in a warning text through OnError (no exception).
  TSettings& ReadSettings() override;

  // A reload of the running receiver: reads the file again into GetSettings() as the settings
  // dialog's Save stores values (a new default comm-trouble threshold moves the units still on the
  // old one). A file that is missing or does not read changes nothing: false with the reason in *why.
  // *changes gets "Key: old -> new" for each key whose value changed (secrets without values).
  bool Reload(QStringList* changes, QString* why);

  // Replaces the whole file at once (temporary file renamed over it, mode 0600), keeping the keys
  // and sections it does not know. Throws std::runtime_error on failure; the old file then stays.
  void WriteSettings(const TSettings& settings) override;
};

}  // namespace portiva
