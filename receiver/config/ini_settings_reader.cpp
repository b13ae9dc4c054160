#include "receiver/config/ini_settings_reader.h"

#include "common/file_utils.h"
#include "receiver/config/ini_settings_format.h"

#include <QFile>

#include <stdexcept>

namespace portiva {
namespace {

// The file's bytes; empty when it does not exist. Throws when it exists but cannot be read, so
// that neither defaults nor a rewrite without its other keys replace what it holds.
QByteArray ReadExisting(const QString& fileName) {
  QFile file(fileName);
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
    for (const QString& key : ReadIniSettings(ReadExisting(FileName()), settings)) {
      ReportError(QStringLiteral("appSettings.ini: %1 is set more than once, the first value is used").arg(key), nullptr);
    }
  } catch (const std::exception& e) {
    ReportError(QStringLiteral("ReadSettings"), &e);
  }
  return settings;
}

void TIniSettingsReader::WriteSettings(const TSettings& settings) {
  const QByteArray text = WriteIniSettings(settings, ReadExisting(FileName()));
  QString error;
  if (!WriteFileAtomically(FileName(), text, &error, kOwnerOnly)) {
    throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(FileName(), error).toStdString());
  }
}

}  // namespace portiva
