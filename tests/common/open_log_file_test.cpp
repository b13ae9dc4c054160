/*
 * Tests TOpenLogFile, which appends lines to a log file it holds open between appends. Along the
 * way it creates missing folders, switches to another file when given another name, and follows
 * the name again after the file was removed, renamed or replaced. It moves a file above
 * kRotateAboveBytes aside and throws std::runtime_error naming the file when the disk refuses a
 * line. The fixture gives each test a fresh temporary folder, and the parameterised suites run one
 * append, an action, then a second append. test::OpenFilesUnder shows which files under the folder
 * are open at each point.
 */
#include "common/open_log_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

#include "common/file_utils.h"
#include "tests/common/open_descriptors.h"

namespace portiva {
namespace {

class TOpenLogFileTest : public ::testing::Test {
 protected:
  // Resolves a relative path inside this test's temporary folder.
  QString Path(const QString& relative) const { return dir_.filePath(relative); }
  // Lists only plain files in Log that match a wildcard, which is how the tests find rotated
  // copies.
  QStringList MovedAside(const QString& pattern) const {
    return QDir(Path(QStringLiteral("Log"))).entryList({pattern}, QDir::Files);
  }

  // Declared before file_ so it is constructed first: file_'s initialiser calls Path, which reads
  // dir_.
  QTemporaryDir dir_;
  // Two folders deep, and none of them exist at the start, so the first append must create both.
  const QString file_ = Path(QStringLiteral("Log/Accounts/1234.log"));
  // Declared last, so it is destroyed before dir_ removes the temporary folder.
  TOpenLogFile log_;
};

TEST_F(TOpenLogFileTest, CreatesTheFileWithItsFoldersAndKeepsItOpenBetweenAppends) {
  log_.Append(file_, "first\r\n");
  log_.Append(file_, "second\r\n");
  EXPECT_EQ(ReadFileToString(file_), QByteArray("first\r\nsecond\r\n"));
  // Still exactly one open file after two appends, named relative to the temporary folder.
  EXPECT_EQ(test::OpenFilesUnder(dir_.path()), QStringList{QStringLiteral("Log/Accounts/1234.log")});
  log_.Append(Path(QStringLiteral("Log/other.log")), "x\r\n");  // another name closes the first
  EXPECT_EQ(test::OpenFilesUnder(dir_.path()), QStringList{QStringLiteral("Log/other.log")});
  log_.Close();
  EXPECT_TRUE(test::OpenFilesUnder(dir_.path()).isEmpty());
}

// What an operator does to the open file between two appends: the second line goes to the file
// the name leads to now, and a file moved away keeps what it had.
struct BetweenCase {
  // Printed in failure messages and used as the test-name suffix.
  const char* name;
  // Runs between the two appends, given the full path of the log file.
  std::function<void(const QString& file)> act;
  // What the path must hold after the second append.
  QByteArray atName;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class TOpenLogFileBetweenTest : public TOpenLogFileTest, public ::testing::WithParamInterface<BetweenCase> {};

TEST_P(TOpenLogFileBetweenTest, TheNextLineGoesWhereTheNameLeadsNow) {
  log_.Append(file_, "first\r\n");
  GetParam().act(file_);
  log_.Append(file_, "second\r\n");
  EXPECT_EQ(ReadFileToString(file_), GetParam().atName);
}

INSTANTIATE_TEST_SUITE_P(
    OperatorActions, TOpenLogFileBetweenTest,
    ::testing::Values(
        BetweenCase{"Untouched", [](const QString&) {}, "first\r\nsecond\r\n"},
        BetweenCase{"Removed", [](const QString& f) { ASSERT_TRUE(QFile::remove(f)); }, "second\r\n"},
        BetweenCase{"RemovedWithItsFolder",
                    [](const QString& f) { ASSERT_TRUE(QFileInfo(f).dir().removeRecursively()); }, "second\r\n"},
        BetweenCase{"RenamedAway",
                    [](const QString& f) {
                      // The renamed file keeps the line written before the rename, while the
                      // second line starts a new file at the old name.
                      ASSERT_TRUE(QFile::rename(f, f + QStringLiteral(".old")));
                      EXPECT_EQ(ReadFileToString(f + QStringLiteral(".old")), QByteArray("first\r\n"));
                    },
                    "second\r\n"},
        BetweenCase{"ReplacedByAnotherFile",
                    [](const QString& f) {
                      // A new file at the same name: the expected text shows the second line goes
                      // onto its end, not into the removed file.
                      ASSERT_TRUE(QFile::remove(f));
                      ASSERT_TRUE(WriteStringToFile(f, "other\r\n"));
                    },
                    "other\r\nsecond\r\n"}),
    [](const ::testing::TestParamInfo<BetweenCase>& info) { return std::string(info.param.name); });

// A file above the rotation size is moved aside before the next line, whether it was found so when
// opened or grew so while open; a file of exactly that size is not.
struct RotationCase {
  // True when a first append opens the file before it is grown, so the size check is met on an
  // already open file rather than when opening.
  bool whileOpen;
  qint64 size;
  bool rotated;
};

class TOpenLogFileRotationTest : public TOpenLogFileTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(TOpenLogFileRotationTest, MovesALargeFileAsideAndStartsAnew) {
  const RotationCase c = GetParam();
  const QString file = Path(QStringLiteral("Log/big.log"));
  // Resizing below sets the total size to c.size, so these three bytes do not change the size
  // being tested.
  if (c.whileOpen) log_.Append(file, "a\r\n");
  // Needed when nothing has been appended yet, since only an append would have created Log.
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("Log"))));
  {
    // Scoped so this handle closes before the append below.
    QFile grown(file);
    ASSERT_TRUE(grown.open(QIODevice::ReadWrite));
    ASSERT_TRUE(grown.resize(c.size));  // sparse: no real disk use
  }
  log_.Append(file, "x\r\n");
  const QStringList moved = MovedAside(QStringLiteral("big (*_*).log"));
  if (c.rotated) {
    EXPECT_EQ(ReadFileToString(file), QByteArray("x\r\n"));
    ASSERT_EQ(moved.size(), 1);
    // The moved copy keeps exactly its old size, so "x\r\n" went only to the fresh file.
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("Log/") + moved[0])).size(), c.size);
  } else {
    // Without rotation the 3 bytes of "x\r\n" land on the end, e.g. kRotateAboveBytes grows to
    // kRotateAboveBytes + 3.
    EXPECT_EQ(QFileInfo(file).size(), c.size + 3);
    EXPECT_TRUE(moved.isEmpty());
  }
}

// Exactly kRotateAboveBytes never rotates and one byte more always does, both when found at open
// and when grown while open.
INSTANTIATE_TEST_SUITE_P(Sizes, TOpenLogFileRotationTest,
                         ::testing::Values(RotationCase{false, kRotateAboveBytes, false},
                                           RotationCase{false, kRotateAboveBytes + 1, true},
                                           RotationCase{true, kRotateAboveBytes, false},
                                           RotationCase{true, kRotateAboveBytes + 1, true}));

// The disk refuses a line of a file that was open: the append throws with the reason and the file's
// name, and once the obstacle is gone the next append opens the file again.
struct RefusalCase {
  const char* name;
  std::function<void(const QString& file)> obstruct;
  std::function<void(const QString& file)> clear;
  const char* failure;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TOpenLogFileRefusalTest : public TOpenLogFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TOpenLogFileRefusalTest, ThrowsWithTheFileNameAndRecoversOnceMended) {
  const RefusalCase& c = GetParam();
  // The first append opens and holds the file; removing it makes the next append reopen the name,
  // which obstruct then blocks.
  log_.Append(file_, "before\r\n");
  ASSERT_TRUE(QFile::remove(file_));
  c.obstruct(file_);
  try {
    log_.Append(file_, "lost\r\n");
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    const QString message = QString::fromUtf8(error.what());
    // Builds the expected start "<failure> <file_>: "; the size check below demands a reason after
    // it.
    const QString start = QStringLiteral("%1 %2: ").arg(QLatin1String(c.failure), file_);
    EXPECT_TRUE(message.startsWith(start) && message.size() > start.size()) << message.toStdString();
  }
  c.clear(file_);
  log_.Append(file_, "after\r\n");
  // Only "after" is there: the refused line was written nowhere at this name, and the failure left
  // nothing that stops the reopen.
  EXPECT_EQ(ReadFileToString(file_), QByteArray("after\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TOpenLogFileRefusalTest,
    ::testing::Values(
        RefusalCase{"FolderInTheWay", [](const QString& f) { ASSERT_TRUE(QDir().mkpath(f)); },
                    [](const QString& f) { ASSERT_TRUE(QDir(f).removeRecursively()); }, "Cannot open"},
        RefusalCase{"ItsFolderIsAFile",
                    [](const QString& f) {
                      // Replaces the Accounts folder with a plain file of the same name, so no
                      // path through it can be opened.
                      const QString folder = QFileInfo(f).path();
                      ASSERT_TRUE(QDir(folder).removeRecursively());
                      ASSERT_TRUE(WriteStringToFile(folder, "not a folder"));
                    },
                    [](const QString& f) { ASSERT_TRUE(QFile::remove(QFileInfo(f).path())); }, "Cannot open"},
        RefusalCase{"DiskFull", [](const QString& f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), f)); },
                    [](const QString& f) { ASSERT_TRUE(QFile::remove(f)); }, "Cannot write"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace portiva
