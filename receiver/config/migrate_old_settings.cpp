/*
 * Converts the old flat settings file into the new one in a fixed order. It reads the old file
 * into GetSettings(), removes any earlier backup, makes the old file owner-only, renames it to the
 * backup name, and writes GetSettings() through TIniSettingsReader. Every step reports through the
 * same onError wrapper, and the next step runs regardless. A failed rename therefore still leaves
 * the new file written.
 */
#include "receiver/config/migrate_old_settings.h"

#include "receiver/config/ini_settings_reader.h"
#include "receiver/config/old_ini_settings_reader.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace portiva {
namespace {

std::filesystem::path NativePath(const QString& fileName) {
  // QFile::encodeName yields the name in the local 8-bit encoding, so the std::filesystem calls
  // address the same file that QFile checked.
  return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

}  // namespace

void MigrateOldSettings(const QString& folder, const TSettingsErrorEvent& onError) {
  const auto report = [&](const QString& place, const std::exception* error) {
    // An empty onError turns every report into a no-op.
    if (onError) onError(place, error);
  };
  const QDir dir(folder);
  const QString oldFile = dir.filePath(QStringLiteral("Portiva.ini"));
  // With no old file there is nothing to convert and nothing is reported.
  if (!QFileInfo::exists(oldFile)) return;

  TOldIniSettingsReader oldReader(oldFile);
  oldReader.OnError = [&](TBaseSettingsReader&, const QString& place, const std::exception* error) {
    report(place, error);
  };
  oldReader.ReadSettings();

  const std::filesystem::path oldPath = NativePath(oldFile);
  const std::filesystem::path backupPath = NativePath(oldFile + QStringLiteral(".old"));
  std::error_code error;
  // symlink_status counts a link as present even when its target is gone, so such a link is
  // removed too before the rename.
  if (std::filesystem::exists(std::filesystem::symlink_status(backupPath, error)) &&
      !std::filesystem::remove(backupPath, error)) {
    report(QStringLiteral("delete error = %1").arg(error.value()), nullptr);
  }
  // The file holds the lock pass phrase: owner-only, as "appSettings.ini", before it is kept aside.
  error.clear();
  // replace sets exactly owner read and write, clearing every group and other bit.
  std::filesystem::permissions(oldPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, error);
  if (error) report(QStringLiteral("chmod error = %1").arg(error.value()), nullptr);
  error.clear();
  std::filesystem::rename(oldPath, backupPath, error);
  if (error) report(QStringLiteral("rename error = %1").arg(error.value()), nullptr);

  try {
    // Writes whatever GetSettings() holds, even if reading the old file failed above.
    TIniSettingsReader(dir.filePath(QStringLiteral("appSettings.ini"))).WriteSettings(GetSettings());
  } catch (const std::exception& e) {
    report(QStringLiteral("SaveSettings"), &e);
  }
}

}  // namespace portiva
