#include "common/file_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portiva {
namespace {

TEST(AppendLine, CreatesFoldersAndEndsLinesWithCrLf) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Log/All msg/day.log"));
  AppendLine(file, QStringLiteral("first"));
  AppendLine(file, QStringLiteral("second"));
  EXPECT_EQ(ReadFileToString(file), QByteArray("first\r\nsecond\r\n"));
}

TEST(AppendLine, MovesAFileAboveTwoGigabytesAsideAndStartsAnew) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("big.log"));
  {
    QFile big(file);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(kRotateAboveBytes + 1));  // sparse: no real disk use
  }
  AppendLine(file, QStringLiteral("fresh"));
  EXPECT_EQ(ReadFileToString(file), QByteArray("fresh\r\n"));
  const QStringList moved = QDir(dir.path()).entryList({QStringLiteral("big (*_*).log")}, QDir::Files);
  ASSERT_EQ(moved.size(), 1);
  EXPECT_EQ(QFileInfo(dir.filePath(moved[0])).size(), kRotateAboveBytes + 1);
}

TEST(AppendLine, ExactlyTwoGigabytesIsNotRotated) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("edge.log"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(kRotateAboveBytes));
  }
  AppendLine(file, QStringLiteral("x"));
  EXPECT_EQ(QFileInfo(file).size(), kRotateAboveBytes + 3);
}

TEST(AppendLine, ThrowsWhenTheFileCannotBeOpened) {
  QTemporaryDir dir;
  EXPECT_THROW(AppendLine(dir.path(), QStringLiteral("a folder is not a file")), std::runtime_error);
}

TEST(WriteFileAtomically, ReplacesTheWholeFileWithOwnerOnlyPermissions) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("sub/appSettings.ini"));
  ASSERT_TRUE(WriteFileAtomically(file, "old contents that are longer", nullptr, kOwnerOnly));
  ASSERT_TRUE(WriteFileAtomically(file, "new", nullptr, kOwnerOnly));
  EXPECT_EQ(ReadFileToString(file), QByteArray("new"));
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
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
