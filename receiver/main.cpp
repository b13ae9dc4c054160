// Entry of the receiver: parses the command line, then runs the receiver headless or in its window.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <memory>

#include "common/file_utils.h"
#include "receiver/panel/command_line.h"
#include "receiver/panel/stop_signal_watcher.h"
#include "receiver/ui/main_window.h"

namespace {

int RunHeadless(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  portiva::StopSignalWatcher stopWatcher;
  QObject::connect(&stopWatcher, &portiva::StopSignalWatcher::stopRequested, &app,
                   [] { QCoreApplication::exit(0); });
  return app.exec();
}

int RunWithWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  portiva::MainWindow window;
  window.show();
  return app.exec();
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
    std::printf("portiva %s\n", qPrintable(portiva::VersionText()));
    return 0;
  }
  if (!options.dataDir.isEmpty()) {
    if (!QDir().mkpath(options.dataDir)) {
      std::fprintf(stderr, "portiva: cannot create the data folder %s\n", qPrintable(options.dataDir));
      return 1;
    }
    portiva::SetExeDir(options.dataDir);
  }
  return options.headless ? RunHeadless(argc, argv) : RunWithWindow(argc, argv);
}
