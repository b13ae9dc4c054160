// portiva-unitsim: simulated alarm units for installers and load tests (see --help).
#include <QCoreApplication>

#include <cstdio>

#include "tools/unitsim/load_run.h"
#include "tools/unitsim/unit_scenario.h"
#include "tools/unitsim/unitsim_options.h"

int main(int argc, char** argv) {
  using namespace portiva::unitsim;
  QCoreApplication app(argc, argv);
  QString error;
  // The program name is dropped. A parse error exits with 2 and help exits with 0.
  const auto options = ParseUnitSimArguments(app.arguments().mid(1), &error);
  if (!options) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  if (options->help) {
    std::printf("%s", qPrintable(UnitSimUsage()));
    return 0;
  }
  auto print = [](const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
  };
  // finished(ok) ends the event loop with exit code 0 or 1.
  auto done = [&](bool ok) { QCoreApplication::exit(ok ? 0 : 1); };
  if (options->load) {
    TLoadRun run(*options, print);
    QObject::connect(&run, &TLoadRun::finished, done);
    run.Start();
    return QCoreApplication::exec();
  }
  TUnitSimOptions withDefault = *options;
  // With no scenario steps given, the unit sends a single ping frame.
  if (withDefault.steps.isEmpty()) {
    withDefault.steps.append(Step(TScenarioStep::Kind::Frame));
    withDefault.steps.last().frameName = QStringLiteral("ping");
  }
  TUnitScenario scenario(withDefault, print);
  QObject::connect(&scenario, &TUnitScenario::finished, done);
  scenario.Start();
  return QCoreApplication::exec();
}
