// Entry of the receiver: parses the command line, then runs the receiver headless or in its window.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "common/file_utils.h"
#include "common/version_info.h"
#include "common/clock.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/command_line.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_service.h"
#include "receiver/panel/receiver_app.h"
#include "receiver/panel/receiver_core.h"
#include "receiver/panel/start_up_guard.h"
#include "receiver/panel/stop_signal_watcher.h"
#include "receiver/station/event_journal.h"
#include "receiver/ui/main_window.h"
#include "receiver/ui/wav_event_sounds.h"

namespace {

// Ends the program once a failed start has shown its errors for the grace period.
void ExitAfterFailedStart(portiva::ReceiverCore& core) {
  QObject::connect(&core, &portiva::ReceiverCore::failedStartTimeout, [&core] {
    core.log().WaitUntilWritten();
    QCoreApplication::exit(1);
  });
}

// One write per log text, so lines of the journal stream never interleave half-written.
void WriteToStderr(const QByteArray& lines) {
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, lines.constData(), static_cast<size_t>(lines.size()));
}

int RunHeadless(int argc, char** argv, bool logStderr) {
  QCoreApplication app(argc, argv);
  portiva::SystemClock clock;
  portiva::NoEventSounds sounds;
  std::unique_ptr<portiva::ReceiverApp> receiver;
  portiva::StopSignalWatcher stopWatcher;
  const bool started = portiva::GuardStartUp(
      [&] {
        receiver = std::make_unique<portiva::ReceiverApp>(portiva::ExeDir(), clock, sounds);
        portiva::ReceiverCore& core = receiver->core();
        // systemd sets JOURNAL_STREAM when stderr goes to the journal.
        if (logStderr || qEnvironmentVariableIsSet("JOURNAL_STREAM")) {
          QObject::connect(&core, &portiva::ReceiverCore::logCreated, &core, [&core] { core.log().SetEcho(WriteToStderr); });
        }
        // A stop signal is a confirmed close; a receiver that never started just ends.
        QObject::connect(&stopWatcher, &portiva::StopSignalWatcher::stopRequested, &app, [&core] {
          const bool started = core.IsStarted();
          if (started) {
            core.Shutdown();
          } else {
            core.log().WaitUntilWritten();
          }
          QCoreApplication::exit(started ? 0 : 1);
        });
        ExitAfterFailedStart(core);
        receiver->Start();
      },
      [](const QString& text) { std::fprintf(stderr, "portiva: %s\n", qPrintable(text)); });
  return started ? app.exec() : 1;
}

// Prints the journal's history; the receiver may be running meanwhile.
int PrintEvents(const portiva::TJournalFilter& filter) {
  portiva::SystemClock clock;
  portiva::TEventJournal journal(portiva::ExeDir() + QLatin1String(portiva::TEventJournal::kFileName), clock);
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
  portiva::SystemClock clock;
  portiva::TWavEventSounds sounds(portiva::GetSettings());
  std::unique_ptr<portiva::ReceiverApp> receiver;
  std::unique_ptr<portiva::MainWindow> window;
  const bool started = portiva::GuardStartUp(
      [&] {
        sounds.Load();
        receiver = std::make_unique<portiva::ReceiverApp>(portiva::ExeDir(), clock, sounds);
        portiva::ReceiverCore& core = receiver->core();
        // Built before the start: it hands its prompts and devices table to the core.
        window = std::make_unique<portiva::MainWindow>(core);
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

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const portiva::CommandLine options = portiva::ParseCommandLine(arguments);
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "portiva: %s\nTry 'portiva --help'.\n", qPrintable(options.error));
    return 2;
  }
  if (options.showHelp) {
    std::fputs(qPrintable(portiva::CommandLineHelp(QStringLiteral("portiva"))), stdout);
    return 0;
  }
  if (options.showVersion) {
    std::printf("portiva %s\n", qPrintable(portiva::VersionText(portiva::VersionOfFile())));
    return 0;
  }
  if (!options.dataDir.isEmpty()) {
    if (!QDir().mkpath(options.dataDir)) {
      std::fprintf(stderr, "portiva: cannot create the data folder %s\n", qPrintable(options.dataDir));
      return 1;
    }
    portiva::SetExeDir(options.dataDir);
  }
  if (options.showEvents) return PrintEvents(options.events);
  return options.headless ? RunHeadless(argc, argv, options.logStderr) : RunWithWindow(argc, argv);
}
