#include "common/recent_log_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/file_utils.h"
#include "tests/common/open_descriptors.h"

namespace portiva {
namespace {

// Appends in turn to more files than are held open: after each append the files open are the most
// recently used ones, and every file still gets all of its lines in order.
TEST(TRecentLogFiles, HoldsTheMostRecentlyUsedFilesOpenAndEveryLineArrives) {
  QTemporaryDir dir;
  TRecentLogFiles files(2);
  struct Step {
    const char* file;
    QStringList openAfter;
  };
  const Step steps[] = {
      {"a.log", {"a.log"}},
      {"b.log", {"a.log", "b.log"}},
      {"a.log", {"a.log", "b.log"}},
      {"c.log", {"a.log", "c.log"}},  // b was used least recently
      {"b.log", {"b.log", "c.log"}},
      {"b.log", {"b.log", "c.log"}},
      {"a.log", {"a.log", "b.log"}},
  };
  QHash<QString, QByteArray> expected;
  int line = 0;
  for (const Step& step : steps) {
    const QString name = QString::fromUtf8(step.file);
    const QByteArray text = "line " + QByteArray::number(line++) + "\r\n";
    files.Append(dir.filePath(name), text);
    expected[name] += text;
    EXPECT_EQ(test::OpenFilesUnder(dir.path()), step.openAfter) << "after line " << line - 1;
  }
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    EXPECT_EQ(ReadFileToString(dir.filePath(it.key())), it.value()) << it.key().toStdString();
  }
  files.CloseAll();
  EXPECT_TRUE(test::OpenFilesUnder(dir.path()).isEmpty());
}

}  // namespace
}  // namespace portiva
