#include "receiver/ui/number_label.h"

#include <gtest/gtest.h>

#include <QTest>

namespace portiva {
namespace {

TEST(NumberLabelTest, ShowsTheLatestNumberWithTheNextBatch) {
  TNumberLabel label;
  for (int n = 1; n <= 1000; ++n) label.SetNumber(n);
  EXPECT_EQ(label.text(), QStringLiteral("0")) << "waiting for the batch";
  QTRY_COMPARE(label.text(), QStringLiteral("1000"));

  // A number set after a batch was shown starts the next one.
  label.SetNumber(7);
  QTRY_COMPARE(label.text(), QStringLiteral("7"));
}

}  // namespace
}  // namespace portiva
