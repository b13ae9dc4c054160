/*
 * Migrates the old per-unit threshold file into the settings. MigrateCommTroubleFile first resets
 * every unit to the three global defaults, and ApplyCommTroubleLines then overlays the file's
 * values. The file is then overwritten with the marker "obsolete" and renamed, so later starts
 * skip it. A value that does not parse falls back to its level's default, while a unit or level
 * field that does not parse throws.
 */
#include "receiver/registry/comm_trouble_migration.h"

#include "common/file_utils.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"

#include <QFile>
#include <QTextStream>

#include <stdexcept>

namespace portiva {
namespace {

const QString kObsolete = QStringLiteral("obsolete");
const QString kSecondFormat = QStringLiteral("Comm Troubles");

std::array<qint32, 3> Defaults(const TSettings& s) {
  return {s.CommTrouble1, s.CommTrouble2, s.CommTrouble3};
}

// A unit or level field that is not a number stops the whole load.
int StrictNumber(const QString& field) {
  bool ok = false;
  const int value = field.trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value")
                                        .arg(field).toStdString());
  return value;
}

QStringList ReadLines(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw std::runtime_error(QStringLiteral("Cannot open %1: %2")
                                 .arg(fileName, file.errorString()).toStdString());
  QTextStream in(&file);
  QStringList lines;
  while (!in.atEnd()) lines.append(in.readLine());
  return lines;
}

}  // namespace

bool ApplyCommTroubleLines(const QStringList& lines, TUnitCommTroubleTable& table,
                           const TSettings& settings) {
  const auto defaults = Defaults(settings);
  bool secondFormat = false;
  bool markMigrated = false;
  int dataIndex = 0;  // data lines of the first format so far
  for (const QString& line : lines) {
    // The marker stops reading at once and returns false, even after data lines; lines applied
    // before it stay in the table but the file is not marked again.
    if (line == kObsolete) return false;
    markMigrated = true;
    if (line == kSecondFormat) {
      secondFormat = true;
      continue;
    }
    if (!secondFormat) {
      const int unit = dataIndex / 3;
      const int level = dataIndex % 3;
      ++dataIndex;
      if (unit >= TUnitCommTroubleTable::kUnits) continue;  // more lines than units: ignored
      bool ok = false;
      const qint32 value = line.trimmed().toInt(&ok);
      table[quint16(unit)][level] = ok ? value : defaults[level];
      continue;
    }
    const QStringList fields = line.split(QLatin1Char(':'));
    if (fields.size() != 3) continue;
    int unit = StrictNumber(fields[0]);
    // An out-of-range unit number is sent to unit 0 rather than skipped, so it overwrites unit 0's
    // value for that level.
    if (unit < 0 || unit >= TUnitCommTroubleTable::kUnits) unit = 0;
    const int level = StrictNumber(fields[1]);
    if (level < 1 || level > 3) continue;
    bool ok = false;
    const qint32 value = fields[2].trimmed().toInt(&ok);
    // Levels in the file are 1-based, while the table and the defaults are 0-based.
    table[quint16(unit)][level - 1] = ok ? value : defaults[level - 1];
  }
  return markMigrated;
}

void MigrateCommTroubleFile(const QString& dataDir, TSettings& settings, TReceiverLog& log) {
  const auto defaults = Defaults(settings);
  for (int unit = 0; unit < TUnitCommTroubleTable::kUnits; ++unit)
    settings.UnitCommTrouble[quint16(unit)] = defaults;

  const QString fileName = dataDir + QStringLiteral("Resources/ctdata.dat");
  if (!QFile::exists(fileName)) return;
  if (!ApplyCommTroubleLines(ReadLines(fileName), settings.UnitCommTrouble, settings)) return;

  QString error;
  // The marker is written before the rename, so a file that could not be renamed is still
  // recognised as migrated next time.
  if (!WriteFileAtomically(fileName, (kObsolete + QStringLiteral("\r\n")).toLatin1(), &error)) {
    log.ReportError(QStringLiteral("SaveCommTroubleValues"), std::runtime_error(error.toStdString()));
    return;
  }
  // When the target name is taken the marked file stays where it is and is skipped next time.
  QFile::rename(fileName, fileName + QStringLiteral(".obsolete"));
}

}  // namespace portiva
