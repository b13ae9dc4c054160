// The protocols' queue list: order, the change event after every add, delete and clear, and the
// error for an index outside the list.
#include "receiver/station/list_with_event.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(ListWithEvent, KeepsOrderReportsEveryChangeAndRefusesBadIndexes) {
  TListWithEvent<int> list;
  std::vector<int> counts;
  list.OnChange = [&](TListWithEvent<int>& sender, int count) {
    EXPECT_EQ(&sender, &list);
    counts.push_back(count);
  };
  for (int v : {10, 20, 30}) list.Add(std::make_unique<int>(v));
  list.Delete(1);
  EXPECT_EQ(list.Get(0), 10);
  EXPECT_EQ(*list.Take(1), 30);
  list.Clear();
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 2, 1, 0}));

  const struct {
    int index;
    const char* message;
  } bad[] = {{0, "List index out of bounds (0)"}, {-1, "List index out of bounds (-1)"}};
  for (const auto& b : bad) {
    try {
      list.Get(b.index);
      ADD_FAILURE() << b.index;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
    EXPECT_THROW(list.Delete(b.index), std::out_of_range);
  }
  EXPECT_EQ(counts.size(), 6u);  // a refused delete changes nothing
}

}  // namespace
}  // namespace portiva
