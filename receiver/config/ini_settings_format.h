#pragma once
// The "appSettings.ini" format: which key of which section holds which field, its default, and how
// values are written and read. Pure text in, text out; any thread.

#include "receiver/config/config_problem.h"
#include "receiver/config/settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace portiva {

// Fills the file-backed fields of `settings` from INI text (sections and keys ignoring case). A
// missing key gives the field's default; so does a number that is not one; a key set more than
// once (also in a repeated section) takes its first value. UnitCommTrouble is not
// touched. Answers the keys set more than once, as "[Section] Key", for a warning.
QStringList ReadIniSettings(const QByteArray& iniText, TSettings& settings);

// Every settings key with its value text as the file would hold it, in the file's order.
std::vector<std::pair<QString, QString>> IniSettingsTexts(const TSettings& settings);

// What ReadIniSettings would pass over or read otherwise than written, line by line: lines that
// are no section, comment or key=value, keys of the receiver's sections it does not know, keys
// given twice, numbers that are none or do not fit their field, names that are no choice, and
// values the settings dialog refuses (it would show its fallback).
LineProblems IniSettingsProblems(const QByteArray& iniText);

// `existingIniText` with every settings key set from `settings`. Keys already present keep their
// place and spelling, keys not yet present are appended in the table's order, and everything else
// (other keys and sections, comments) is kept.
QByteArray WriteIniSettings(const TSettings& settings, const QByteArray& existingIniText);

}  // namespace portiva
