#include "common/version_info.h"

#include "common/file_utils.h"
#include "common/version.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace portiva {

FileVersion VersionOfFile() { return {kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild}; }

QString VersionCaption(const FileVersion& version) {
  return QString::asprintf("Kestrix Vantor (V%d.%.2d.%d.%.2d)", version.major, version.minor, version.release,
                           version.build);
}

QString ExeIniName() {
  return ExeDir() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ini");
}

}  // namespace portiva
