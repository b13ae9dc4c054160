#include "receiver/ui/log_memo.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace portiva {
namespace {

TEST(LogMemoTest, LinesAddedOneByOneAreShownInOrderWithTheNextBatch) {
  TLogMemo memo;
  memo.AddLine(QStringLiteral("first"));
  memo.AddLine(QString());  // a blank line request
  memo.AddLine(QStringLiteral("second"));
  EXPECT_TRUE(memo.toPlainText().isEmpty());  // waiting for the batch

  QTRY_COMPARE(memo.blockCount(), 3);
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("first\n\nsecond"));

  memo.AddLine(QStringLiteral("third"));
  memo.Flush();
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("first\n\nsecond\nthird"));
}

}  // namespace
}  // namespace portiva
