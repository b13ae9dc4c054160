#pragma once
// The receiver's command line: --headless, --data-dir DIR, --log-stderr, --check-config, --events
// with its filters, --help and --version. Pure parsing; main() acts on the result.

#include <QString>
#include <QStringList>

#include "receiver/station/event_journal.h"

namespace portiva {

struct TCommandLine {
  bool headless = false;
  QString dataDir;      // empty: UserDataFolder("portiva")
  bool checkConfig = false;  // check the data folder's files, print each problem, and exit
  bool logStderr = false;  // headless: every log line to stderr too, with its syslog level
  bool showHelp = false;
  bool showVersion = false;
  bool showEvents = false;  // print the event history of the data folder's journal
  TJournalFilter events;
  QString error;        // non-empty when the arguments cannot be used
};

TCommandLine ParseCommandLine(const QStringList& arguments);  // arguments[0] is the program
// defaultDataDir: the folder used without --data-dir, shown in the help.
QString CommandLineHelp(const QString& program, const QString& defaultDataDir);

}  // namespace portiva
