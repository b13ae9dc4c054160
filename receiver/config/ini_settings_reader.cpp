/*
 * Binds the INI text format to the file on disk for TIniSettingsReader. ReadExisting turns a
 * missing file into empty text and an unreadable one into an exception, and each method passes
 * that text through ReadIniSettings or WriteIniSettings. ReadSettings fills GetSettings() in place
 * and turns failures and duplicate keys into ReportError calls. Reload first parses into a
 * throwaway TSettings so that only text that reads reaches the running settings, then compares
 * IniSettingsTexts before and after. WriteSettings reads the current file first so that keys it
 * does not know survive the rewrite.
 */
#include "receiver/config/ini_settings_reader.h"

#include "common/file_utils.h"
#include "receiver/config/ini_settings_format.h"

#include <QFile>

#include <array>
#include <stdexcept>
#include <utility>

namespace portiva {
namespace {

// The file's bytes; empty when it does not exist. Throws when it exists but cannot be read, so
// that neither defaults nor a rewrite without its other keys replace what it holds.
QByteArray ReadExisting(const QString& fileName) {
  QFile file(fileName);
  // A missing file is not an error: the empty text makes ReadIniSettings give every default and
  // WriteIniSettings start from nothing.
  if (!file.exists()) return QByteArray();
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  }
  return file.readAll();
}

}  // namespace

TSettings& TIniSettingsReader::ReadSettings() {
  TSettings& settings = GetSettings();
  try {
    // Each duplicate becomes a warning with no exception, after its first value has already been
    // stored.
    for (const QString& key : ReadIniSettings(ReadExisting(FileName()), settings)) {
      ReportError(QStringLiteral("appSettings.ini: %1 is set more than once, the first value is used").arg(key), nullptr);
    }
  } catch (const std::exception& e) {
    ReportError(QStringLiteral("ReadSettings"), &e);
  }
  return settings;
}

bool TIniSettingsReader::Reload(QStringList* changes, QString* why) {
  QByteArray text;
  try {
    // Checked here because ReadExisting would give empty text for a missing file, and a reload
    // would then reset every field to its default.
    if (!QFile::exists(FileName())) throw std::runtime_error(QStringLiteral("%1 is missing").arg(FileName()).toStdString());
    text = ReadExisting(FileName());
    TSettings parsed;  // a text that does not parse leaves the running settings untouched
    ReadIniSettings(text, parsed);
  } catch (const std::exception& e) {
    *why = QString::fromUtf8(e.what());
    return false;
  }
  TSettings& settings = GetSettings();
  const auto before = IniSettingsTexts(settings);
  // ReadIniSettings overwrites the three default thresholds directly, so their old values are kept
  // to be put back before ApplyDefaultThreshold sees the new ones.
  const std::array<qint32, 3> oldDefaults{settings.CommTrouble1, settings.CommTrouble2, settings.CommTrouble3};
  ReadIniSettings(text, settings);
  qint32* defaults[] = {&settings.CommTrouble1, &settings.CommTrouble2, &settings.CommTrouble3};
  for (int level = 0; level < 3; ++level) {
    // std::exchange restores the old default and yields the file's value. For example, with old 15
    // and file 20, the field is 15 again and ApplyDefaultThreshold(1, 20) receives 20; levels are
    // 1-based.
    const qint32 newValue = std::exchange(*defaults[level], oldDefaults[level]);
    settings.ApplyDefaultThreshold(level + 1, newValue);
  }
  const auto after = IniSettingsTexts(settings);
  // Pairs by index, relying on both IniSettingsTexts calls listing every key in the file's order.
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].second == after[i].second) continue;
    const QString& key = before[i].first;
    // These two keys are reported without their old or new text, so the change list never carries
    // their values.
    const bool secret = key == QLatin1String("ConfigLockKey") || key == QLatin1String("EncryptionKey");
    *changes << (secret ? key + QStringLiteral(" changed")
                        : QStringLiteral("%1: %2 -> %3").arg(key, before[i].second, after[i].second));
  }
  return true;
}

void TIniSettingsReader::WriteSettings(const TSettings& settings) {
  // Reading first keeps the file's other keys, sections and comments. A file that exists but
  // cannot be read throws here, before anything is written.
  const QByteArray text = WriteIniSettings(settings, ReadExisting(FileName()));
  QString error;
  if (!WriteFileAtomically(FileName(), text, &error, kOwnerOnly)) {
    throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(FileName(), error).toStdString());
  }
}

}  // namespace portiva
