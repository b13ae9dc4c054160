// Arbitrary bytes as the settings files, read through the real readers from a scratch folder:
// "appSettings.ini" (read, written back with its other lines, read again: the same settings), the old
// "Portiva.ini" (converted: what the new file holds reads back as the settings converted) and
// "viewerUsers.ini" (every entry found again by its login); the check of --check-config on both.
#include <QFile>
#include <QFileInfo>

#include "receiver/config/ini_settings_format.h"
#include "receiver/config/ini_settings_reader.h"
#include "receiver/config/migrate_old_settings.h"
#include "receiver/config/old_ini_settings_reader.h"
#include "receiver/config/settings.h"
#include "receiver/viewer_service/password_hash.h"
#include "receiver/viewer_service/viewer_users.h"
#include "tests/fuzz/fuzz_support.h"

namespace portiva::fuzz {
namespace {

// Every file-backed field as the new format writes it: two settings are alike when this is.
QByteArray Fields(const TSettings& settings) { return WriteIniSettings(settings, QByteArray()); }

void AppSettings(const QByteArray& bytes) {
  const int lines = static_cast<int>(bytes.count('\n')) + 1;
  for (const TLineProblem& problem : IniSettingsProblems(bytes)) {
    Require(problem.line >= 1 && problem.line <= lines, "a problem outside the file's lines");
  }
  ResetSettings();
  TIniSettingsReader reader(WriteScratchFile(QStringLiteral("app/appSettings.ini"), bytes));
  bool failed = false;
  reader.OnError = [&](TBaseSettingsReader&, const QString&, const std::exception*) { failed = true; };
  reader.ReadSettings();
  if (failed) return;  // text SimpleIni cannot parse: reported, nothing to write back
  const QByteArray read = Fields(GetSettings());
  try {
    reader.WriteSettings(GetSettings());
  } catch (const std::runtime_error&) {
    return;  // the same refusal on the writing side
  }
  ResetSettings();
  reader.ReadSettings();
  Require(!failed, "the receiver cannot read the settings file it wrote");
  Require(Fields(GetSettings()) == read, "settings written and read back changed");
}

void OldSettings(const QByteArray& bytes) {
  const QString folder = QFileInfo(WriteScratchFile(QStringLiteral("old/Portiva.ini"), bytes)).path();
  QFile::remove(folder + QStringLiteral("/appSettings.ini"));
  ResetSettings();
  MigrateOldSettings(folder, [](const QString& place, const std::exception*) {
    Require(false, qPrintable(QStringLiteral("the conversion failed: ") + place));
  });
  Require(!QFile::exists(folder + QStringLiteral("/Portiva.ini")), "the old file was left to convert again");
  const QByteArray converted = Fields(GetSettings());
  ResetSettings();
  TIniSettingsReader(folder + QStringLiteral("/appSettings.ini")).ReadSettings();
  Require(Fields(GetSettings()) == converted, "the converted settings read back different");
}

void ViewerUsers(const QByteArray& bytes) {
  const int lines = static_cast<int>(bytes.count('\n')) + 1;
  for (const TLineProblem& problem : TViewerUsers::Problems(bytes)) {
    Require(problem.line >= 1 && problem.line <= lines, "a problem outside the file's lines");
  }
  const TViewerUsers users = TViewerUsers::Load(WriteScratchFile(QStringLiteral("users/viewerUsers.ini"), bytes));
  for (const TViewerUsers::Entry& entry : users.Entries()) {
    const TViewerUsers::Entry* found = users.Find(entry.login);
    Require(found && found->login.compare(entry.login, Qt::CaseInsensitive) == 0, "a listed login not found");
    // Hashes take their iteration count from the file (100,000 as written): too slow to check here.
    if (!IsPasswordHash(entry.secret)) Require(CheckPassword(entry.secret, entry.secret), "a clear password refused");
  }
}

}  // namespace
}  // namespace portiva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva::fuzz;
  EnsureApplication();
  const QByteArray bytes = Bytes(data, size);
  AppSettings(bytes);
  OldSettings(bytes);
  ViewerUsers(bytes);
  portiva::ResetSettings();
  return 0;
}
