#pragma once
// TOldIniSettingsReader: reads the old flat "Portiva.ini" (key=value lines, no sections), checking
// every value against its range. Main thread only; writing the old format is not supported.

#include "receiver/config/settings_reader.h"

namespace portiva {

// Applies the old file's text to `settings`: each key's value is the text after the first "=" on
// the first line whose key matches ignoring case, trimmed (LF, CR LF and a lone CR end a line; a
// NUL ends the text); a value outside its range takes its fallback. Defaults of comm-trouble
// levels move the unit thresholds with them.
void ReadOldIniSettings(const QString& text, TSettings& settings);

class TOldIniSettingsReader : public TBaseSettingsReader {
 public:
  // `fileName`: the full path of "Portiva.ini".
  explicit TOldIniSettingsReader(QString fileName) : TBaseSettingsReader(std::move(fileName)) {}

  // Failures are reported through OnError with the place "ReadSettings".
  TSettings& ReadSettings() override;
  // Does nothing: the old file is only ever converted.
  void WriteSettings(const TSettings&) override {}
};

}  // namespace portiva
