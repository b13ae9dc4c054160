#pragma once
// The one-time migration of the old per-unit threshold file "Resources/ctdata.dat" into the
// settings' UnitCommTrouble. Main thread only; borrows the settings and the log for the call.

#include <QString>
#include <QStringList>

namespace portiva {

class TReceiverLog;
class TSettings;
class TUnitCommTroubleTable;

// Applies the lines of the old file to the table (which already holds the defaults). Two formats:
// lines in threes (levels 1, 2, 3 of unit 0, then unit 1, ...), or, after a line "Comm Troubles",
// lines "unit:level:value". A line "obsolete" ends the reading: the file was migrated before.
// Returns whether the file must now be marked migrated (the last line read was data or
// "Comm Troubles"). Throws std::runtime_error when a unit or level is not a number.
bool ApplyCommTroubleLines(const QStringList& lines, TUnitCommTroubleTable& table,
                           const TSettings& defaults);

// Sets every unit's thresholds to the defaults, then applies dataDir + "Resources/ctdata.dat"
// when present and renames it, holding just "obsolete", to "ctdata.dat.obsolete" (left in place
// when that name is taken). Throws like ApplyCommTroubleLines; a failure to write the marker is
// reported as "SaveCommTroubleValues" and does not stop the caller.
void MigrateCommTroubleFile(const QString& dataDir, TSettings& settings, TReceiverLog& log);

}  // namespace portiva
