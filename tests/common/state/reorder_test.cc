// Drops within a shown order: a row into the gap by its target, a card into its target's place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/state/reorder.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

const std::string& same(const std::string& id) { return id; }

TEST(ReorderTest, ACardTakesItsTargetsPlaceAndARowLandsBesideIt) {
  const std::vector<std::string> shown = {"a", "b", "c"};
  struct Case {
    std::string dragged, target;
    std::vector<std::string> order;  // empty: nothing changes
  };
  for (const Case& c : {Case{"a", "c", {"b", "c", "a"}}, Case{"c", "a", {"c", "a", "b"}},
                        Case{"b", "c", {"a", "c", "b"}}, Case{"a", "a", {}},
                        Case{"gone", "a", {}}, Case{"a", "gone", {}}}) {
    SCOPED_TRACE(c.dragged + " onto " + c.target);
    auto order = cardDropOrder(shown, same, c.dragged, c.target);
    auto move = rowDropMove(shown, same, c.dragged, c.target);
    ASSERT_EQ(order.has_value(), !c.order.empty());
    ASSERT_EQ(move.has_value(), !c.order.empty());
    if (!order) continue;
    EXPECT_EQ(*order, c.order);
    // The row's gap gives the same order through moveEntry.
    std::vector<std::string> moved = shown;
    moveEntry(moved, move->first, move->second);
    EXPECT_EQ(moved, c.order);
  }
}

}  // namespace
}  // namespace quorvel::testing
