/*
 * Checks the file helpers inside a temporary folder. An atomic write replaces a file whole,
 * creates missing folders and can set owner-only permissions. It leaves no temporary file after
 * success or failure and reports failure through an optional error text. WriteStringToFile creates
 * nested folders, and reading a missing file gives empty bytes.
 */
#include "common/file_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portiva {
namespace {

TEST(WriteFileAtomically, ReplacesTheWholeFileWithOwnerOnlyPermissions) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("sub/appSettings.ini"));
  ASSERT_TRUE(WriteFileAtomically(file, "old contents that are longer", nullptr, kOwnerOnly));
  // The shorter second write must not leave the tail of the first one behind.
  ASSERT_TRUE(WriteFileAtomically(file, "new", nullptr, kOwnerOnly));
  EXPECT_EQ(ReadFileToString(file), QByteArray("new"));
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
  // kOwnerOnly gives read and write to the owner alone, mode 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files).size(), 1);  // no temporary left
}

TEST(WriteFileAtomically, FailureReportsAndLeavesNoTemporaryBehind) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("taken"));
  ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));  // a folder stands where the file goes
  QString error;
  EXPECT_FALSE(WriteFileAtomically(target, "data", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(QFileInfo(target).isDir());
  // Hidden files are listed too, so a dot-named temporary file would be counted.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST(WriteStringToFile, CreatesTheFolderAndReadsBack) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a/b/c.bin"));
  const QByteArray bytes("\x00\x01\xFF", 3);
  ASSERT_TRUE(WriteStringToFile(file, bytes));
  EXPECT_EQ(ReadFileToString(file), bytes);
  EXPECT_TRUE(ReadFileToString(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

}  // namespace
}  // namespace portiva
