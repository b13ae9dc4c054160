// The Ctrl/Shift selection rules of the devices table.
#include "common/unit_selection.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

// One click on a unit, with the Ctrl and Shift states.
struct Click {
  int unit;
  bool ctrl;
  bool shift;
};

TEST(UnitSelectionTest, ClickSequences) {
  // A plain click only sets Shift's anchor and selects nothing. Shift selects the range between
  // the anchor and the clicked unit, in either order. Ctrl adds one unit, and a later plain click
  // clears everything.
  const struct {
    const char* name;
    std::vector<Click> clicks;
    std::vector<int> selected;
    std::vector<int> notSelected;
  } cases[] = {
      {"plain click selects nothing for commands", {{5, false, false}}, {}, {5}},
      {"shift extends from the first click", {{5, false, false}, {8, false, true}}, {5, 6, 8}, {4, 9}},
      {"shift above the first click swaps the ends", {{8, false, false}, {5, false, true}}, {5, 7, 8}, {4, 9}},
      {"ctrl adds single units", {{5, false, false}, {9, true, false}, {2, true, false}}, {9, 2}, {5, 3}},
      {"a plain click starts over", {{5, false, false}, {8, false, true}, {9, true, false}, {1, false, false}}, {}, {5, 8, 9}},
  };
  for (const auto& c : cases) {
    TUnitSelection s;
    for (const Click& k : c.clicks) s.Click(k.unit, k.ctrl, k.shift);
    for (int u : c.selected) EXPECT_TRUE(s.IsUnitSelected(u)) << c.name << " unit " << u;
    for (int u : c.notSelected) EXPECT_FALSE(s.IsUnitSelected(u)) << c.name << " unit " << u;
  }
}

TEST(UnitSelectionTest, RepaintOnlyWhenSomethingIsOrWasSelected) {
  TUnitSelection s;
  // Click returns true when a repaint is needed: something is selected now or was before the
  // click.
  EXPECT_FALSE(s.Click(5, false, false));
  EXPECT_TRUE(s.Click(9, true, false));
  EXPECT_TRUE(s.Click(1, false, false));  // clears what was selected
  EXPECT_FALSE(s.Click(2, false, false));
}

}  // namespace
}  // namespace portiva
