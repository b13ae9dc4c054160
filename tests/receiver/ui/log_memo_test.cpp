/*
 * Checks that TLogMemo holds added lines and shows them in a later event-loop batch rather than at
 * once. Flush shows the waiting lines immediately. A large backlog is shown at most kLinesPerTurn
 * lines per turn, still in order. The memo keeps only its newest kLogTabMaxLines lines.
 */
#include "receiver/ui/log_memo.h"

#include "common/widgets/log_tab.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <vector>

namespace portiva {
namespace {

TEST(LogMemoTest, LinesAddedOneByOneAreShownInOrderWithTheNextBatch) {
  TLogMemo memo;
  memo.AddLine(QStringLiteral("first"));
  // An empty QString still becomes its own line, so three adds give three blocks and the text
  // "first\n\nsecond".
  memo.AddLine(QString());  // a blank line request
  memo.AddLine(QStringLiteral("second"));
  EXPECT_TRUE(memo.toPlainText().isEmpty());  // waiting for the batch

  QTRY_COMPARE(memo.blockCount(), 3);
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("first\n\nsecond"));

  memo.AddLine(QStringLiteral("third"));
  // Flush shows the waiting line at once, so the next check needs no wait on the event loop.
  memo.Flush();
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("first\n\nsecond\nthird"));
}

TEST(LogMemoTest, AStormOfLinesIsShownASliceAtATimeInOrder) {
  constexpr int kLines = 2 * TLogMemo::kLinesPerTurn + 10;
  TLogMemo memo;
  QStringList lines;
  for (int i = 0; i < kLines; ++i) {
    lines << QString::number(i);
    memo.AddLine(lines.back());
  }
  // A zero timer runs once per turn: the growth of the memo since its last run is that turn's share.
  std::vector<int> perTurn;
  int seen = 0;
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [&] {
    // An empty QTextDocument still has one block, so blockCount alone would report one line before
    // anything is shown; the empty-text check turns that case into zero.
    const int shown = memo.toPlainText().isEmpty() ? 0 : memo.blockCount();
    if (shown != seen) perTurn.push_back(shown - seen);
    seen = shown;
  });
  turns.start(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen == kLines; }, 5000)) << seen << " of " << kLines;
  EXPECT_EQ(memo.toPlainText(), lines.join(QLatin1Char('\n')));
  // Every growth seen between two timer runs must fit in one slice; with 2 * kLinesPerTurn + 10
  // lines this takes at least three turns.
  for (int count : perTurn) EXPECT_LE(count, TLogMemo::kLinesPerTurn);
}

TEST(LogMemoTest, ATabKeepsItsNewestLinesOnlyUpToItsLimit) {
  TLogMemo memo;
  for (int i = 0; i < kLogTabMaxLines + 3; ++i) memo.AddLine(QString::number(i));
  memo.Flush();
  EXPECT_EQ(memo.blockCount(), kLogTabMaxLines);
  // Adding kLogTabMaxLines + 3 lines drops the three oldest, "0" to "2", so the first kept line is
  // "3" and the last is kLogTabMaxLines + 2.
  EXPECT_EQ(memo.document()->firstBlock().text(), QStringLiteral("3"));
  EXPECT_EQ(memo.document()->lastBlock().text(), QString::number(kLogTabMaxLines + 2));
}

}  // namespace
}  // namespace portiva
