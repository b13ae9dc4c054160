#pragma once
// The receiver's command line: --headless, --data-dir DIR, --help and --version.
// Pure parsing; main() acts on the result.

#include <QString>
#include <QStringList>

namespace portiva {

struct CommandLine {
  bool headless = false;
  QString dataDir;      // empty: the executable's folder
  bool showHelp = false;
  bool showVersion = false;
  QString error;        // non-empty when the arguments cannot be used
};

CommandLine ParseCommandLine(const QStringList& arguments);  // arguments[0] is the program
QString CommandLineHelp(const QString& program);

}  // namespace portiva
