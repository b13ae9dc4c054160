#pragma once
// File helpers shared by both programs: the data folder, whole-file reads and writes, folders and
// the logs' rotation. Plain functions; safe on different files from any thread.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace portiva {

// The folder the program keeps its files in, ending in "/". It is the executable's folder unless
// the program was started with another data folder (SetExeDir, called once by main).
QString ExeDir();
void SetExeDir(const QString& dir);

// Log files above this size are moved aside (RotateFile) before the next line is appended.
inline constexpr qint64 kRotateAboveBytes = 2'000'000'000;

// The whole file as bytes; empty when it does not exist or cannot be read.
QByteArray ReadFileToString(const QString& fileName);

// Creates the folder of fileName with its parents when missing; answers whether it exists afterwards.
bool MakeParentFolder(const QString& fileName);

// Creates the file's folder if needed and writes the file new; answers whether it exists afterwards.
bool WriteStringToFile(const QString& fileName, const QByteArray& data);

// Renames the file to "name (yyyy-MM-dd_hhmmss).ext" (local time now); failures are ignored.
void RotateFile(const QString& fileName);

// Writes a whole file through a temporary file in the same folder renamed over the old one, so a
// crash leaves either the old or the new file, never half of one. Creates missing folders.
// Returns false and fills *error (when given) on failure; the old file is then untouched.
bool WriteFileAtomically(const QString& fileName, const QByteArray& data,
                         QString* error = nullptr,
                         QFileDevice::Permissions permissions = QFileDevice::Permissions());

// Owner read and write only: for files holding secrets.
inline constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace portiva
