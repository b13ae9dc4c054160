// portiva-stationsim: a monitoring-station stand-in for installers (see --help).
#include <QCoreApplication>

#include <cstdio>

#include "tools/stationsim/station_sim.h"

int main(int argc, char** argv) {
  using namespace portiva::stationsim;
  QCoreApplication app(argc, argv);
  QString error;
  // mid(1) drops the program name before parsing.
  const auto options = ParseStationSimArguments(app.arguments().mid(1), &error);
  if (!options) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    // Exit code 2 means bad arguments, 1 means the station could not start, 0 means help was
    // shown.
    return 2;
  }
  if (options->help) {
    std::printf("%s", qPrintable(StationSimUsage()));
    return 0;
  }
  TStationSim station(*options, [](const QString& line) {
    std::printf("%s\n", qPrintable(line));
    // Flushing each line makes output appear at once even when stdout is a pipe.
    std::fflush(stdout);
  });
  if (!station.Start()) return 1;
  // Start only sets things up; the event loop does the reading and answering.
  return QCoreApplication::exec();
}
