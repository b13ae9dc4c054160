// TRepeatedLines: one peer's repeated error lines are counted within the window and written once
// with the count when it ends; other peers and other kinds of lines are not held back.
#include "receiver/log/repeated_lines.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(RepeatedLinesTest, APeersRepeatsAreWrittenOnceWithTheirCount) {
  QStringList written;
  TRepeatedLines lines([&written](const QString& line) { written << line; }, 20);
  lines.Add(QStringLiteral("10.0.0.1"), QStringLiteral("invalid crc"), QStringLiteral("A1"));
  lines.Add(QStringLiteral("10.0.0.1"), QStringLiteral("invalid crc"), QStringLiteral("A2"));
  lines.Add(QStringLiteral("10.0.0.1"), QStringLiteral("invalid crc"), QStringLiteral("A3"));
  lines.Add(QStringLiteral("10.0.0.2"), QStringLiteral("invalid crc"), QStringLiteral("B1"));
  lines.Add(QStringLiteral("10.0.0.1"), QStringLiteral("too short msg"), QStringLiteral("C1"));
  EXPECT_EQ(written, (QStringList{"A1", "B1", "C1"}));

  ASSERT_TRUE(QTest::qWaitFor([&written] { return written.size() == 4; }, 5000));
  EXPECT_EQ(written.last(), QStringLiteral("A3 (repeated 2 times)"));
  lines.Add(QStringLiteral("10.0.0.1"), QStringLiteral("invalid crc"), QStringLiteral("A4"));
  EXPECT_EQ(written.last(), QStringLiteral("A4")) << "the next window writes its first line at once";
  QTest::qWait(50);
  EXPECT_EQ(written.size(), 5) << "a window without repeats ends without a line";
}

}  // namespace
}  // namespace portiva
