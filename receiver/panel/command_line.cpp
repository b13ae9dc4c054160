/*
 * Turns the program arguments into CommandLine flags and builds the help text. Parsing stops at
 * the first error, and flags set before it stay set in the result.
 */
#include "receiver/panel/command_line.h"


namespace portiva {

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine result;
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg == QLatin1String("--headless")) {
      result.headless = true;
    } else if (arg == QLatin1String("--data-dir")) {
      // A missing or empty folder is an error. Otherwise the next argument is taken as-is, so
      // "--data-dir --headless" sets the folder to "--headless".
      if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
        result.error = QStringLiteral("--data-dir needs a folder");
        return result;
      }
      result.dataDir = arguments[++i];
    } else if (arg.startsWith(QLatin1String("--data-dir="))) {
      // 11 is the length of "--data-dir=", so "--data-dir=/srv/x" gives "/srv/x".
      result.dataDir = arg.mid(11);
      if (result.dataDir.isEmpty()) {
        result.error = QStringLiteral("--data-dir needs a folder");
        return result;
      }
    } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      // Help and version only set flags; the remaining arguments are still checked.
      result.showHelp = true;
    } else if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
      result.showVersion = true;
    } else {
      result.error = QStringLiteral("unknown argument: %1").arg(arg);
      return result;
    }
  }
  return result;
}

QString CommandLineHelp(const QString& program) {
  return QStringLiteral(
             "Usage: %1 [--headless] [--data-dir DIR]\n"
             "Alarm-event receiver of the monitoring station.\n\n"
             "  --headless        run as a service, without any window (SIGTERM or SIGINT closes it)\n"
             "  --data-dir DIR    keep the database, settings and logs in DIR\n"
             "                    (default: the folder of the executable)\n"
             "  --version         print the version and exit\n"
             "  --help            print this help and exit\n")
      .arg(program);
}


}  // namespace portiva
