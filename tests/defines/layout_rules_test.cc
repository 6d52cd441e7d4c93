/*
 * Checks layout thresholds, swipe resolution and animation curves at and just beside their limits.
 * The functions are called with literal numbers and share no state between tests, so a changed
 * constant shows up as a failed row or line here.
 */
#include "app/defines/layout_rules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/defines/curves.h"

namespace quorvel::testing {
namespace {

TEST(LayoutRulesTest, CompactLayoutAndPaddings) {
  // The limit itself is not compact, and NaN on either side counts as not compact.
  EXPECT_TRUE(isCompactLayout(799.5, 800));
  EXPECT_FALSE(isCompactLayout(800, 800));
  EXPECT_FALSE(isCompactLayout(NAN, 800));
  EXPECT_FALSE(isCompactLayout(300, NAN));
  EXPECT_EQ(moduleAddButtonBottom(0), 68);
  EXPECT_EQ(moduleListBottomPadding(0), 140);
  // The argument is added in full: 140 + 12 = 152.
  EXPECT_EQ(moduleListBottomPadding(12), 152);
}

TEST(LayoutRulesTest, TopBarOverlap) {
  // The results fit a bar of 56 minus the distance from the second to the third argument, kept
  // between 0 and 56: 56 - 20 = 36, 56 - 80 gives 0, and 56 + 10 stays 56.
  EXPECT_EQ(topBarOverlapOf(appTopBarHeight, 0, 20), 36);
  EXPECT_EQ(topBarOverlapOf(appTopBarHeight, 0, 80), 0);
  EXPECT_EQ(topBarOverlapOf(appTopBarHeight, 100, 90), 56);
  EXPECT_EQ(topBarOverlapOf(appTopBarHeight, 0, 20, false), 0);
}

TEST(LayoutRulesTest, SwipeResolutionTable) {
  const struct {
    double end, start;
    bool avoidEdges;
    double inset, velocity;
    ContentSwipe expected;
  } table[] = {
      {247, 200, false, 0, 1000, ContentSwipe::none},      // 47 is too short
      {248, 200, false, 0, 365, ContentSwipe::rightward},  // both at their limits
      {248, 200, false, 0, 364.9, ContentSwipe::none},     // too slow
      {140, 200, false, 0, -800, ContentSwipe::leftward},
      {140, 200, false, 0, 800, ContentSwipe::none},     // flicked back
      {300, 0, false, 0, 1000, ContentSwipe::none},      // starts at the left edge
      {900, 1000, false, 0, -1000, ContentSwipe::none},  // starts at the right edge
      {300, 20, true, 0, 1000, ContentSwipe::none},      // inside the 24 margin
      {300, 30, true, 0, 1000, ContentSwipe::rightward},
      {300, 30, true, 40, 1000, ContentSwipe::none},   // larger system inset
      {200, 200, false, 0, 1000, ContentSwipe::none},  // no movement
      {300, 200, false, 0, 0, ContentSwipe::none},     // no velocity
  };
  // The rows are written for a width of 1000, so a start of 1000 lies on the right edge. With
  // avoidEdges the larger of 24 and the inset counts: a start of 30 clears 24 but not 40.
  for (const auto& row : table) {
    EXPECT_EQ(
        resolveContentSwipe(row.end, row.start, row.avoidEdges, 1000, row.inset, row.velocity),
        row.expected)
        << row.start << " -> " << row.end << " v=" << row.velocity;
  }
}

TEST(LayoutRulesTest, LeftwardDragAndCurves) {
  EXPECT_FALSE(acceptsLeftwardDrag(0, 18));
  EXPECT_FALSE(acceptsLeftwardDrag(40, 18));
  EXPECT_FALSE(acceptsLeftwardDrag(-10, 18));
  // Leftward is negative, and the distance has to pass the 18: -19 does, -10 does not.
  EXPECT_TRUE(acceptsLeftwardDrag(-19, 18));

  for (auto curve : {curves::easeOut, curves::easeIn, curves::easeInOut, curves::easeOutCubic,
                     curves::easeOutBack, curves::fastOutSlowIn, curves::ease}) {
    // Both ends are compared without a tolerance, so a curve that approximates its values in
    // between must still return exactly 0 and 1 here.
    EXPECT_EQ(curve(0), 0);
    EXPECT_EQ(curve(1), 1);
  }
  EXPECT_GT(curves::easeOut(0.5), 0.5);
  EXPECT_LT(curves::easeIn(0.5), 0.5);
  EXPECT_NEAR(curves::easeInOut(0.5), 0.5, 1e-6);
  EXPECT_GT(curves::easeOutBack(0.8), 1.0);  // overshoots before settling
}

}  // namespace
}  // namespace quorvel::testing
