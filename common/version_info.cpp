/*
 * Builds version strings from build-time constants, and derives the per-user data folder, settings
 * folder and ini path from Qt's standard locations and the running executable's name.
 */
#include "common/version_info.h"

#include "common/file_utils.h"
#include "common/version.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace portiva {

TFileVersion VersionOfFile() { return {kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild}; }

QString VersionText(const TFileVersion& version) {
  return QString::asprintf("%d.%.2d.%d.%.2d", version.major, version.minor, version.release, version.build);
}

QString VersionCaption(const TFileVersion& version) {
  return QStringLiteral("Kestrix Vantor (V%1)").arg(VersionText(version));
}

QString UserDataFolder(const QString& name) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + name;
}

QString UserConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

QString UserIniName() {
  // completeBaseName drops only the last extension, so an executable named "viewer" or
  // "viewer.bin" both give "viewer.ini".
  return UserConfigFolder() + u'/' + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ini");
}

}  // namespace portiva
