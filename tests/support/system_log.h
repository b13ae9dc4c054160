#pragma once
// The system log a receiver child process wrote into its data folder, every day's file in one text,
// for the tests that start the built receiver.

#include <QDir>
#include <QString>

#include "common/file_utils.h"

namespace portiva {

inline QString ReadSystemLog(const QString& dataDir) {
  const QDir logs(dataDir + QStringLiteral("/Log/All msg"));
  QString all;
  for (const QString& day : logs.entryList({QStringLiteral("*.log")})) all += QString::fromUtf8(ReadFileToString(logs.filePath(day)));
  return all;
}

}  // namespace portiva
