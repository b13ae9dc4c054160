#pragma once
// The settings dialog's 23 key/value rows: captions, unit texts, fallbacks and hints, the check of
// each row's value (with and without storing it), and the row texts made from the settings.
// Pure functions over a TSettings; main thread, like the settings.

#include "receiver/config/settings.h"

#include <QString>

#include <array>

namespace portiva {

inline constexpr int kSettingsRowCount = 23;
inline constexpr int kSettingsValueMaxLength = 21;  // the value column takes at most this many characters
inline constexpr int kGsmRow = 16;                  // the GSM modem's port or address
inline constexpr int kDevicePathMaxLength = 255;    // what the GSM row takes: /dev/serial/by-id/... names are long

struct TSettingsRowDef {
  const char* caption;
  const char* unitText;  // shown after the value; may be empty
  const char* fallback;  // stored, and offered, when the value is invalid
  const char* hint;      // "\r\n" separates the hint's lines
};

// The rows in id order.
const std::array<TSettingsRowDef, kSettingsRowCount>& SettingsRows();

// How many characters row `id` takes.
int SettingsValueMaxLength(int id);

// The "appSettings.ini" key row `id` edits; nullptr for the modem link row, which edits one of
// two keys by the modem's connection type.
const char* SettingsRowKey(int id);

struct TRowCheck {
  bool valid = false;
  QString value;  // the value to use: the normalised value, or the fallback when invalid
};

// CheckValue: whether `value` (trimmed first) is valid for row `id`, without storing anything.
// Range checks that depend on another setting read it from `settings`.
TRowCheck CheckValue(int id, const QString& value, const TSettings& settings);

// CheckSetValue: the same check; a valid value is stored into its setting (rows 5..7 through
// ApplyDefaultThreshold, so units on the old default follow), an invalid one stores the fallback
// (rows 5..7 directly, without moving unit thresholds). Throws only what storing throws.
TRowCheck CheckSetValue(int id, const QString& value, TSettings& settings);

// The row's value text from the settings (LoadSettings). Row 16 keeps `current` when the modem
// link is None.
QString SettingsRowText(int id, const TSettings& settings, const QString& current = QString());

}  // namespace portiva
