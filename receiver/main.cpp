// Entry of the receiver: parses the command line, then runs the receiver headless or in its window.
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <vector>
#include <unistd.h>

#include "common/file_utils.h"
#include "common/local_time.h"
#include "common/version_info.h"
#include "common/clock.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/journal_line.h"
#include "receiver/log/receiver_log.h"
#include "receiver/app/command_line.h"
#include "receiver/app/config_check.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_service.h"
#include "receiver/app/receiver_app.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/app/receiver_core.h"
#include "receiver/app/service_notifier.h"
#include "receiver/app/start_up_guard.h"
#include "common/stop_signal_watcher.h"
#include "receiver/station/event_journal.h"
#include "receiver/ui/main_window.h"
#include "receiver/ui/wav_event_sounds.h"
#include "receiver/ui/widget_operator_prompts.h"

namespace {

// Ends the program once a failed start has shown its errors for the grace period.
void ExitAfterFailedStart(portiva::TReceiverCore& core) {
  QObject::connect(&core, &portiva::TReceiverCore::failedStartTimeout, [&core] {
    core.log().WaitUntilWritten();
    QCoreApplication::exit(1);
  });
}

// One write per log text, so lines of the journal stream never interleave half-written.
void WriteToStderr(const QByteArray& lines) {
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, lines.constData(), static_cast<size_t>(lines.size()));
}

// systemd's STATUS= line: the ports the receiver listens on.
QString PortsStatus(portiva::TReceiverCore& core) {
  const portiva::TSettings& settings = core.settings();
  return QStringLiteral("Listening: panel TCP port %1, UDP port %2, viewer port %3, web API port %4")
      .arg(core.transport().tcpPort())
      .arg(core.transport().udpPort())
      .arg(settings.ViewerListenPort)
      .arg(settings.WebViewerPort);
}

int RunHeadless(int argc, char** argv, bool logStderr) {
  QCoreApplication app(argc, argv);
  // systemd sets JOURNAL_STREAM when stderr goes to the journal.
  const bool toJournal = logStderr || qEnvironmentVariableIsSet("JOURNAL_STREAM");
  portiva::TSystemClock clock;
  portiva::TNoEventSounds sounds;
  std::unique_ptr<portiva::TReceiverApp> receiver;
  portiva::TServiceNotifier notifier;
  portiva::TStopSignalWatcher stopWatcher;
  const bool started = portiva::GuardStartUp(
      [&] {
        receiver = std::make_unique<portiva::TReceiverApp>(portiva::ExeDir(), clock, sounds);
        portiva::TReceiverCore& core = receiver->core();
        if (toJournal) core.log().SetEcho(WriteToStderr);
        // A stop signal is a confirmed close; a receiver that never started just ends.
        QObject::connect(&stopWatcher, &portiva::TStopSignalWatcher::stopRequested, &app, [&core, &notifier] {
          notifier.NotifyStopping();
          const bool started = core.IsStarted();
          if (started) {
            core.Shutdown();
          } else {
            core.log().WaitUntilWritten();
          }
          QCoreApplication::exit(started ? 0 : 1);
        });
        QObject::connect(&stopWatcher, &portiva::TStopSignalWatcher::reloadRequested, &app, [&core, &notifier] {
          if (!core.IsStarted()) return;
          notifier.NotifyReloading();
          core.ReloadSettings();
          notifier.NotifyReady(PortsStatus(core));
        });
        ExitAfterFailedStart(core);
        // Ready only once the ports are open; a receiver whose database failed never is.
        if (receiver->Start()) notifier.NotifyReady(PortsStatus(core));
      },
      [toJournal](const QString& text) {
        const QString line = QStringLiteral("portiva: ") + text;
        if (toJournal) {
          WriteToStderr(portiva::JournalLines(portiva::JournalLevel::kError, line));
        } else {
          std::fprintf(stderr, "%s\n", qPrintable(line));
        }
      });
  return started ? app.exec() : 1;
}

// Prints the journal's history; the receiver may be running meanwhile. Like --check-config it
// creates nothing: a folder without a journal is reported.
int PrintEvents(const QString& dataDir, const portiva::TJournalFilter& filter) {
  portiva::TSystemClock clock;
  portiva::TEventJournal journal(QDir(dataDir).filePath(QLatin1String(portiva::TEventJournal::kFileName)), clock);
  if (!journal.OpenForReading()) {
    std::fprintf(stderr, "portiva: %s\n", qPrintable(journal.LastError()));
    return 1;
  }
  for (const portiva::TJournalRow& row : journal.Query(filter)) {
    std::printf("%s\n", qPrintable(portiva::JournalRowText(row)));
  }
  if (!journal.LastError().isEmpty()) {
    std::fprintf(stderr, "portiva: %s\n", qPrintable(journal.LastError()));
    return 1;
  }
  return 0;
}

int RunWithWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  portiva::TSystemClock clock;
  portiva::TWavEventSounds sounds(portiva::GetSettings());
  portiva::TWidgetOperatorPrompts prompts;  // the unit commands' questions, over the active window
  std::unique_ptr<portiva::TReceiverApp> receiver;
  std::unique_ptr<portiva::TMainWindow> window;
  const bool started = portiva::GuardStartUp(
      [&] {
        sounds.Load();
        receiver = std::make_unique<portiva::TReceiverApp>(portiva::ExeDir(), clock, sounds, portiva::TReceiverTimings{},
                                                           &prompts);
        portiva::TReceiverCore& core = receiver->core();
        // Built before the start: it shows every start-up line and the loaded units.
        window = std::make_unique<portiva::TMainWindow>(core);
        window->SetEventSounds(sounds);
        ExitAfterFailedStart(core);
        receiver->Start();
        sounds.SetErrorReport(
            [&core](const QString& place, const std::exception* e) { core.log().ReportError(place, e); });
        window->AttachStationLink(receiver->stationLink());
        window->AttachGsmModem(receiver->gsm().modem());
        window->AttachWhitelist(receiver->gsm().whitelist());
        window->OnCoreStarted();
        window->show();
      },
      [](const QString& text) { QMessageBox::critical(nullptr, QStringLiteral("Portiva"), text); });
  if (!started) {
    // What was built goes in order: the window borrows the core.
    window.reset();
    receiver.reset();
    return 1;
  }
  const int code = app.exec();
  window.reset();
  return code;
}

// --check-config: reads the folder's files only (no folder is created, no port opened).
int CheckConfig(const QString& dataDir) {
  if (!QFileInfo(dataDir).isDir()) {
    std::fprintf(stderr, "portiva: the data folder %s does not exist\n", qPrintable(dataDir));
    return 1;
  }
  const QString folder = QDir(dataDir).absolutePath() + u'/';
  const std::vector<portiva::TConfigProblem> problems = portiva::CheckConfigFolder(folder, QDateTime::currentDateTime());
  for (const portiva::TConfigProblem& problem : problems) {
    std::printf("%s%s\n", qPrintable(folder), qPrintable(portiva::ConfigProblemText(problem)));
  }
  if (problems.empty()) {
    std::printf("%s: no problems found\n", qPrintable(folder));
    return 0;
  }
  std::printf("%zu problem(s) found\n", problems.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  portiva::ReadTimeZoneOnce();
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const portiva::TCommandLine options = portiva::ParseCommandLine(arguments);
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "portiva: %s\nTry 'portiva --help'.\n", qPrintable(options.error));
    return 2;
  }
  const QString defaultDataDir = portiva::UserDataFolder(QStringLiteral("portiva"));
  if (options.showHelp) {
    std::fputs(qPrintable(portiva::CommandLineHelp(QStringLiteral("portiva"), defaultDataDir)), stdout);
    return 0;
  }
  if (options.showVersion) {
    std::printf("portiva %s\n", qPrintable(portiva::VersionText(portiva::VersionOfFile())));
    return 0;
  }
  const QString dataDir = options.dataDir.isEmpty() ? defaultDataDir : options.dataDir;
  if (options.checkConfig) return CheckConfig(dataDir);
  if (options.showEvents) return PrintEvents(dataDir, options.events);
  if (!QDir().mkpath(dataDir)) {
    std::fprintf(stderr, "portiva: cannot create the data folder %s\n", qPrintable(dataDir));
    return 1;
  }
  portiva::SetExeDir(dataDir);
  return options.headless ? RunHeadless(argc, argv, options.logStderr) : RunWithWindow(argc, argv);
}
