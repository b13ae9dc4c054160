// Entry of the viewer program: vantor-viewer [--ini FILE]; the settings file is in $XDG_CONFIG_HOME unless given.
#include <QApplication>
#include <QCommandLineParser>

#include "common/local_time.h"
#include "common/clock.h"
#include "common/file_utils.h"
#include "common/version_info.h"
#include "viewer/password_store.h"
#include "viewer/viewer_window.h"

int main(int argc, char** argv) {
  // Runs once, before QApplication is created.
  portiva::ReadTimeZoneOnce();
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QString defaultIni = portiva::UserIniName();
  const QCommandLineOption ini(QStringLiteral("ini"), QStringLiteral("Settings file to use (default: %1).").arg(defaultIni),
                               QStringLiteral("FILE"));
  parser.addOption(ini);
  parser.process(app);

  // The settings path also becomes the keychain key, so each settings file has its own stored
  // password.
  const QString iniPath = parser.isSet(ini) ? parser.value(ini) : defaultIni;
  portiva::TSystemClock clock;
  portiva::TKeychainPasswordStore passwords(iniPath);
  portiva::TForm1 window(clock, passwords, portiva::ExeDir(), iniPath);
  window.show();
  // The window is shown first and its settings are loaded afterwards.
  window.LoadViewerSettings();
  return app.exec();
}
