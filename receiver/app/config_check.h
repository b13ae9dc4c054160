#pragma once
// `portiva --check-config`: every problem of a data folder's settings file and side files
// (viewerUsers.ini, Portiva_cc.ini, the SMS whitelist, dvdata.dat, DEVICES.csv), found with the
// receiver's own parsers. Reads files only: changes none and opens no port. Any thread.

#include <QDateTime>
#include <QString>
#include <vector>

namespace portiva {

struct TConfigProblem {
  QString file;  // relative to the data folder
  int line = 0;  // from 1; 0 for the whole file
  QString reason;
};

// dataDir ends in "/". `now` dates the lines of DEVICES.csv that carry no time of their own.
std::vector<TConfigProblem> CheckConfigFolder(const QString& dataDir, const QDateTime& now);

// "file:line: reason", or "file: reason" for the whole file.
QString ConfigProblemText(const TConfigProblem& problem);

}  // namespace portiva
