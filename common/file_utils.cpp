/*
 * Keeps the data-folder setting and does whole-file reads and writes. ExeDir falls back to the
 * executable's folder until SetExeDir stores another. Writes go either straight to the file
 * (WriteStringToFile) or through QSaveFile (WriteFileAtomically), and both create missing parent
 * folders first.
 */
#include "common/file_utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace portiva {

namespace {

QString& DataDir() {
  // Function-local static, empty until SetExeDir sets it; ExeDir reads empty as no data folder
  // set.
  static QString dir;
  return dir;
}

QString WithSlash(QString dir) {
  // A slash is added only when missing, so "data" and "data/" both become "data/".
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

}  // namespace

QString ExeDir() {
  if (DataDir().isEmpty()) return WithSlash(QCoreApplication::applicationDirPath());
  return DataDir();
}

void SetExeDir(const QString& dir) { DataDir() = WithSlash(QDir(dir).absolutePath()); }

bool MakeParentFolder(const QString& fileName) { return QDir().mkpath(QFileInfo(fileName).absolutePath()); }

QByteArray ReadFileToString(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool WriteStringToFile(const QString& fileName, const QByteArray& data) {
  // The result is not checked here; a folder that is still missing shows up as the open below
  // failing.
  MakeParentFolder(fileName);
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool written = file.write(data) == data.size();
  file.close();
  // Success needs every byte written and the file still present after closing.
  return written && QFile::exists(fileName);
}

void RotateFile(const QString& fileName) {
  const QFileInfo info(fileName);
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral(" (yyyy-MM-dd_hhmmss)"));
  const QString suffix = info.suffix();
  // completeBaseName keeps inner dots: "a.b.log" becomes "a.b (yyyy-MM-dd_hhmmss).log", and a name
  // without a suffix gets no trailing dot.
  QString target = info.path() + QLatin1Char('/') + info.completeBaseName() + stamp;
  if (!suffix.isEmpty()) target += QLatin1Char('.') + suffix;
  QFile::rename(fileName, target);
}

bool WriteFileAtomically(const QString& fileName, const QByteArray& data, QString* error,
                         QFileDevice::Permissions permissions) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (!MakeParentFolder(fileName)) return fail(QStringLiteral("cannot create the folder of %1").arg(fileName));
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  // Set on the temporary file, before any content, so a secret is never readable by others.
  if (permissions != QFileDevice::Permissions() && !file.setPermissions(permissions)) {
    // cancelWriting drops the temporary file, so an existing file keeps its old content.
    file.cancelWriting();
    return fail(QStringLiteral("cannot set the permissions of %1").arg(fileName));
  }
  if (file.write(data) != data.size()) {
    const QString why = file.errorString();
    file.cancelWriting();
    return fail(why);
  }
  // commit puts the temporary file in place of the target; when it fails the old file remains.
  if (!file.commit()) return fail(file.errorString());
  return true;
}

}  // namespace portiva
