/*
 * Runs the receiver's own parsers over each known file of a data folder and collects every
 * complaint as a TConfigProblem carrying the file, the line and the reason. CheckConfigFolder
 * walks a fixed list of files in a fixed order. For each one, ReadIfThere decides whether the file
 * is checked at all, and a per-format checker turns the file's lines into LineProblems. Add then
 * tags those problems with the file name. Files that are absent are skipped without a report.
 */
#include "receiver/app/config_check.h"

#include <QFile>
#include <QFileInfo>

#include "common/file_utils.h"
#include "common/text_lines.h"
#include "receiver/config/config_problem.h"
#include "receiver/config/ini_settings_format.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/gsm/whitelist_format.h"
#include "receiver/panel/custom_commands.h"
#include "receiver/registry/device_info.h"
#include "receiver/registry/moxar_devices.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/viewer_service/viewer_users.h"

namespace portiva {
namespace {

// The file's bytes; nullopt-like false when it is missing, a whole-file problem when unreadable.
bool ReadIfThere(const QString& dataDir, const QString& file, QByteArray& bytes, std::vector<TConfigProblem>& out) {
  // dataDir is concatenated as is, so it must end in a separator.
  QFile f(dataDir + file);
  if (!f.exists()) return false;
  if (!f.open(QIODevice::ReadOnly)) {
    out.push_back({file, 0, QStringLiteral("cannot be read: %1").arg(f.errorString())});
    return false;
  }
  // `bytes` is shared across calls and overwritten only here, so callers use it only when this
  // returns true.
  bytes = f.readAll();
  return true;
}

void Add(std::vector<TConfigProblem>& out, const QString& file, const LineProblems& problems) {
  for (const TLineProblem& p : problems) out.push_back({file, p.line, p.reason});
}

LineProblems CustomCommandProblems(const QString& fileName) {
  LineProblems problems;
  // This checker re-reads the file by path through ReadTextLines rather than using the bytes
  // already read. Reported numbers are 1-based line numbers.
  const QStringList lines = ReadTextLines(fileName);
  for (int i = 0; i < lines.size(); ++i) {
    if (!Parse_SLcc_Line(lines[i]).valid) {
      problems.push_back({i + 1, QStringLiteral("not a caption=command line (the command is 0x and hex digits, or a text)")});
    }
  }
  return problems;
}

LineProblems DeviceInfoProblems(const QString& fileName) {
  LineProblems problems;
  const QStringList lines = ReadTextLines(fileName);
  for (int i = 0; i < lines.size(); ++i) {
    if (!TUnitTable::IsValidId(ParseDeviceInfo(lines[i]).unit)) {
      problems.push_back({i + 1, QStringLiteral("does not begin with a unit (four hexadecimal digits and \":\"); skipped")});
    }
  }
  return problems;
}

LineProblems WhitelistProblems(const QByteArray& bytes) {
  LineProblems problems;
  const QStringList lines = SplitFileLines(QString::fromUtf8(bytes));
  const WhitelistFileFormat format = lines.isEmpty() ? WhitelistFileFormat::Unknown : WhitelistFormatOfHeader(lines.first());
  if (format == WhitelistFileFormat::Unknown) {
    problems.push_back({1, QStringLiteral("unknown format: the first line is not \"%1\"").arg(QLatin1String(kWhitelistHeader))});
    return problems;
  }
  for (int n = 1; n < lines.size(); ++n) {
    const TWhitelistImportRow row = ParseWhitelistImportLine(lines[n], format);
    // A row can get two problems: a date error and a missing phone.
    if (!row.dateError.isEmpty()) problems.push_back({n + 1, row.dateError});
    if (row.phone.isEmpty()) {
      problems.push_back({n + 1, QStringLiteral("record corrupted (no phone, or an account that is not 4 or 8 hexadecimal digits)")});
    } else if (n >= TSmsWhitelist::kSlots) {
      problems.push_back({n + 1, QStringLiteral("beyond the whitelist's %1 entries; left out").arg(TSmsWhitelist::kSlots)});
    }
  }
  return problems;
}

LineProblems MoxarProblems(const QByteArray& bytes, const QDateTime& now) {
  LineProblems problems;
  const QStringList lines = MoxarListLines(bytes);
  // An empty result from MoxarListLines is taken to mean the header was not recognised, so no rows
  // are checked.
  if (lines.isEmpty()) {
    problems.push_back({1, QStringLiteral("unknown format: the first line is not the device list's header")});
    return problems;
  }
  for (int i = 1; i < lines.size(); ++i) {
    const TMoxarLine m = ParseMoxarLine(lines[i], now);
    if (!m.error.isEmpty()) problems.push_back({i + 1, m.error});
    // A unit outside 0..kMaxMoxarUnit means the row is skipped. phoneIsIp decides whether the
    // reason given is a TCP/IP connection or corruption.
    if (m.unit < 0 || m.unit > kMaxMoxarUnit) {
      problems.push_back({i + 1, m.phoneIsIp ? QStringLiteral("a unit with a TCP/IP connection; skipped")
                                             : QStringLiteral("record corrupted; skipped")});
    }
  }
  return problems;
}

}  // namespace

std::vector<TConfigProblem> CheckConfigFolder(const QString& dataDir, const QDateTime& now) {
  std::vector<TConfigProblem> out;
  QByteArray bytes;
  const QString settings = QStringLiteral("appSettings.ini");
  if (ReadIfThere(dataDir, settings, bytes, out)) Add(out, settings, IniSettingsProblems(bytes));

  const QString users = QStringLiteral("viewerUsers.ini");
  if (ReadIfThere(dataDir, users, bytes, out)) Add(out, users, TViewerUsers::Problems(bytes));

  const QString commands = QStringLiteral("Portiva_cc.ini");
  if (ReadIfThere(dataDir, commands, bytes, out)) Add(out, commands, CustomCommandProblems(dataDir + commands));

  const QString whitelist = QStringLiteral("Resources/wdata.csv");
  if (ReadIfThere(dataDir, whitelist, bytes, out)) Add(out, whitelist, WhitelistProblems(bytes));

  const QString deviceInfo = QStringLiteral("Resources/dvdata.dat");
  if (ReadIfThere(dataDir, deviceInfo, bytes, out)) Add(out, deviceInfo, DeviceInfoProblems(dataDir + deviceInfo));

  const QString moxar = QStringLiteral("DEVICES.csv");
  if (ReadIfThere(dataDir, moxar, bytes, out)) Add(out, moxar, MoxarProblems(bytes, now));
  return out;
}

QString ConfigProblemText(const TConfigProblem& problem) {
  if (problem.line <= 0) return QStringLiteral("%1: %2").arg(problem.file, problem.reason);
  return QStringLiteral("%1:%2: %3").arg(problem.file).arg(problem.line).arg(problem.reason);
}

}  // namespace portiva
