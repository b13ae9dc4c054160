/*
 * Reads and writes the viewer's settings file as name=value lines. Loading splits the text on CR
 * LF or LF, looks up each known name with ValueOf and keeps the TViewerSettings defaults for names
 * it does not find. Saving writes the lines back in one atomic write, with the password only when
 * asked.
 */
#include "viewer/viewer_settings.h"

#include "common/file_utils.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>


namespace portiva {

namespace {

// Only the first line whose part before its first "=" equals the name, ignoring case, counts. For
// example, "useauth=True" answers "True" for "UseAuth". A line without "=" never matches, and
// spaces around the name or value are kept.
std::optional<QString> ValueOf(const QStringList& lines, QLatin1StringView name) {
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return std::nullopt;
}

}  // namespace

// When the file is missing, *hadPassword is left as the caller set it.
std::optional<TViewerSettings> LoadViewerSettingsFile(const QString& path, bool* hadPassword) {
  if (!QFileInfo(path).isFile()) return std::nullopt;
  const QString text = QString::fromUtf8(ReadFileToString(path));
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
  TViewerSettings s;
  if (auto v = ValueOf(lines, QLatin1StringView("SrvIPPort"))) s.srvIpPort = *v;
  // Any other value, such as "1" or "yes", leaves useAuth false.
  if (auto v = ValueOf(lines, QLatin1StringView("UseAuth"))) s.useAuth = v->toLower() == QLatin1String("true");
  if (auto v = ValueOf(lines, QLatin1StringView("Login"))) s.login = *v;
  const std::optional<QString> password = ValueOf(lines, QLatin1StringView("Password"));
  if (password) s.password = *password;
  if (hadPassword) *hadPassword = password.has_value();
  return s;
}

bool SaveViewerSettingsFile(const QString& path, const TViewerSettings& s, bool withPassword) {
  QString text = QStringLiteral("SrvIPPort=%1\r\nUseAuth=%2\r\nLogin=%3\r\n")
                     .arg(s.srvIpPort.trimmed(), s.useAuth ? QStringLiteral("True") : QStringLiteral("False"),
                          s.login.trimmed());
  if (withPassword) text += QStringLiteral("Password=%1\r\n").arg(s.password.trimmed());
  return WriteFileAtomically(path, text.toUtf8());
}

}  // namespace portiva
