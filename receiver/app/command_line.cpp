/*
 * Turns the receiver's argument list into a TCommandLine, setting a flag, a folder or an event
 * filter for each recognised option and stopping at the first bad argument with `error` set.
 * ParseTime and ParseEventFilter handle only the values of the five --events filters. After the
 * loop, filters given without --events are rejected. CommandLineHelp builds the usage text from
 * the program name and the default data folder.
 */
#include "receiver/app/command_line.h"


namespace portiva {

namespace {

// "2026-05-01", "2026-05-01 10:30" or "2026-05-01T10:30:15", local time; invalid otherwise.
QDateTime ParseTime(const QString& text) {
  // A bare date is tried first and stands for local midnight of that day.
  const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (date.isValid()) return date.startOfDay();
  QString t = text;
  // Replacing 'T' lets the ISO form with 'T' go through the same space-separated formats.
  t.replace(QLatin1Char('T'), QLatin1Char(' '));
  // The seconds format comes first: text with only hours and minutes fails it and then matches the
  // second format.
  for (const char* format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm"}) {
    const QDateTime parsed = QDateTime::fromString(t, QLatin1String(format));
    if (parsed.isValid()) return parsed;
  }
  // An invalid QDateTime tells the caller that no format matched.
  return QDateTime();
}

// The filter options of --events; false (with the error set) for a bad value.
bool ParseEventFilter(const QString& option, const QString& value, TJournalFilter& filter, QString& error) {
  // Only the five filter options reach this function, so the final else handles --code.
  if (option == QLatin1String("--since") || option == QLatin1String("--until")) {
    const QDateTime t = ParseTime(value);
    if (!t.isValid()) {
      error = QStringLiteral("%1 needs a date and time such as 2026-05-01 or \"2026-05-01 10:30\"").arg(option);
      return false;
    }
    (option == QLatin1String("--since") ? filter.Since : filter.Until) = t;
  } else if (option == QLatin1String("--unit")) {
    bool ok = false;
    // Base 16 with an exact length of four: "00AF" gives 175, while "AF" parses but is refused for
    // its length.
    const int unit = value.toInt(&ok, 16);
    if (!ok || value.size() != 4) {
      error = QStringLiteral("--unit needs the unit's four hexadecimal digits");
      return false;
    }
    filter.Unit = unit;
  } else if (option == QLatin1String("--account")) {
    filter.Account = value;
  } else {
    // Only the length is checked: three characters ("602") or four ("E602"); the content is not
    // validated here.
    if ((value.size() != 3 && value.size() != 4) || value.isEmpty()) {
      error = QStringLiteral("--code needs an event code such as 602 or E602");
      return false;
    }
    filter.Code = value;
  }
  return true;
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
  TCommandLine result;
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg == QLatin1String("--since") || arg == QLatin1String("--until") || arg == QLatin1String("--unit") ||
        arg == QLatin1String("--account") || arg == QLatin1String("--code")) {
      // Short-circuiting reads the value only when one follows. A missing value leaves `error`
      // empty and is reported by the next line, while a bad value keeps ParseEventFilter's
      // message. Either way parsing stops and the remaining arguments are not looked at.
      if (i + 1 >= arguments.size() || !ParseEventFilter(arg, arguments[++i], result.events, result.error)) {
        if (result.error.isEmpty()) result.error = QStringLiteral("%1 needs a value").arg(arg);
        return result;
      }
    } else if (arg == QLatin1String("--events")) {
      result.showEvents = true;
    } else if (arg == QLatin1String("--pending")) {
      result.events.PendingOnly = true;
    } else if (arg == QLatin1String("--headless")) {
      result.headless = true;
    } else if (arg == QLatin1String("--data-dir")) {
      if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
        result.error = QStringLiteral("--data-dir needs a folder");
        return result;
      }
      result.dataDir = arguments[++i];
    } else if (arg.startsWith(QLatin1String("--data-dir="))) {
      // The prefix "--data-dir=" is 11 characters, so "--data-dir=/srv/p" yields "/srv/p".
      result.dataDir = arg.mid(11);
      if (result.dataDir.isEmpty()) {
        result.error = QStringLiteral("--data-dir needs a folder");
        return result;
      }
    } else if (arg == QLatin1String("--check-config")) {
      result.checkConfig = true;
    } else if (arg == QLatin1String("--log-stderr")) {
      result.logStderr = true;
    } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      result.showHelp = true;
    } else if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
      result.showVersion = true;
    } else {
      result.error = QStringLiteral("unknown argument: %1").arg(arg);
      return result;
    }
  }
  // A unit of 0 does not count as a filter here, since Unit is tested for non-zero.
  const bool filtered = result.events.Since.isValid() || result.events.Until.isValid() || result.events.Unit ||
                        !result.events.Account.isEmpty() || !result.events.Code.isEmpty() || result.events.PendingOnly;
  // Only the error is set; the flags already parsed stay in the result, and the caller must check
  // `error` first.
  if (filtered && !result.showEvents) result.error = QStringLiteral("the event filters go with --events");
  return result;
}

QString CommandLineHelp(const QString& program, const QString& defaultDataDir) {
  return QStringLiteral(
             "Usage: %1 [--headless] [--data-dir DIR] [--log-stderr]\n"
             "       %1 --check-config [--data-dir DIR]\n"
             "       %1 --events [--data-dir DIR] [--since T] [--until T] [--unit UNIT] [--account A]\n"
             "                   [--code C] [--pending]\n"
             "Alarm-event receiver of the monitoring station.\n\n"
             "  --headless        run as a service, without any window (SIGTERM or SIGINT closes\n"
             "                    it, SIGHUP reads appSettings.ini again and applies it)\n"
             "  --data-dir DIR    keep the database, settings and logs in DIR\n"
             "                    (default: %2)\n"
             "  --check-config    check the settings file and side files of the data folder,\n"
             "                    print every problem (file:line: reason) and exit non-zero\n"
             "                    when there is one; changes no file and opens no port\n"
             "  --log-stderr      headless: write every log line to stderr too, with its syslog\n"
             "                    level (<3> error, <5> important, <6> the rest); on by itself\n"
             "                    under systemd (JOURNAL_STREAM set)\n"
             "  --events          print the event history of the data folder's journal (Events.db), one\n"
             "                    line per event with its received, sent and acknowledged times; works\n"
             "                    while the receiver runs. Filters: --since/--until T (received from T,\n"
             "                    before T; \"2026-05-01\" or \"2026-05-01 10:30\"), --unit 0001, --account\n"
             "                    1234, --code 602 or E602, --pending (not yet acknowledged by the station)\n"
             "  --version         print the version and exit\n"
             "  --help            print this help and exit\n")
      .arg(program, defaultDataDir);
}


}  // namespace portiva
