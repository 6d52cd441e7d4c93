#include "app/common/layout/tile_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvel::layout {
namespace {

std::vector<std::string> spanTexts(const std::vector<MosaicSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text());
  return out;
}

auto byIndex = [](std::size_t i) { return static_cast<double>(i); };

TEST(DetailSheetLayout, CompactBelowFiveHundred) {
  EXPECT_TRUE(detail_sheet::isCompact(499));
  EXPECT_FALSE(detail_sheet::isCompact(500));
  EXPECT_FALSE(detail_sheet::isCompact(std::nan("")));

  const Insets narrow = detail_sheet::insetPadding(499), wide = detail_sheet::insetPadding(500);
  EXPECT_EQ(narrow.left, 0);
  EXPECT_EQ(narrow.top, 24);
  EXPECT_EQ(wide.left, 32);
  EXPECT_EQ(wide.bottom, 24);

  EXPECT_TRUE(std::isinf(detail_sheet::width(499, 500)));
  EXPECT_EQ(detail_sheet::width(800, 500), 500);
  const auto compact = detail_sheet::constraints(499, 1000, 0.85, 500);
  EXPECT_TRUE(std::isinf(compact.maxWidth));
  EXPECT_DOUBLE_EQ(compact.maxHeight, 920);
  const auto panel = detail_sheet::constraints(1200, 1000, 0.85, 500);
  EXPECT_EQ(panel.maxWidth, 500);
  EXPECT_DOUBLE_EQ(panel.maxHeight, 850);
}

TEST(MosaicLayout, MetricsByWidth) {
  struct Case {
    double width;
    int columns;
    double columnWidth;
    std::vector<std::string> spans;
  };
  const std::vector<Case> cases = {
      {300, 2, 146, {"1x1", "1x2"}},  // never the full width of two columns
      {600, 5, 113.6, {"1x1", "1x2", "2x1", "2x2"}},
      {50, 2, 21, {"1x1", "1x2"}},  // never below two columns
  };
  for (const auto& c : cases) {
    const MosaicMetrics m = mosaicMetrics(c.width, {});
    EXPECT_EQ(m.columns, c.columns) << c.width;
    EXPECT_NEAR(m.columnWidth, c.columnWidth, 1e-9) << c.width;
    EXPECT_EQ(spanTexts(m.spans), c.spans) << c.width;
  }
  // Tiles wider or taller than the limits are not offered.
  MosaicSettings tallRows;
  tallRows.rowHeight = 200;
  EXPECT_EQ(spanTexts(mosaicMetrics(600, tallRows).spans),
            (std::vector<std::string>{"1x1", "2x1"}));
  MosaicSettings narrowTiles;
  narrowTiles.maxTileWidth = 200;  // two 113.6 columns and a gap are wider
  EXPECT_EQ(spanTexts(mosaicMetrics(600, narrowTiles).spans),
            (std::vector<std::string>{"1x1", "1x2"}));
}

TEST(MosaicLayout, SpansSharedOutByWeight) {
  // Weights in reverse of the index: item 0 is the heaviest.
  auto reverse = [](std::size_t i) { return -static_cast<double>(i); };
  EXPECT_EQ(spanTexts(mosaicSpansByRank(mosaicMetrics(300, {}), 6, reverse)),
            (std::vector<std::string>{"1x2", "1x2", "1x2", "1x1", "1x1", "1x1"}));
  EXPECT_EQ(spanTexts(mosaicSpansByRank(mosaicMetrics(600, {}), 8, byIndex)),
            (std::vector<std::string>{"1x1", "1x1", "1x2", "1x2", "2x1", "2x1", "2x2", "2x2"}));
  EXPECT_TRUE(mosaicSpansByRank(mosaicMetrics(600, {}), 0, byIndex).empty());
}

TEST(MosaicLayout, PacksTilesAroundTakenCells) {
  // 600 px: 5 columns of 113.6, rows of 112, gap 8. By weight: items 1, 2 are 1x1, items 4, 5
  // 1x2, items 3, 6 2x1, items 7, 0 2x2.
  auto weights = std::vector<double>{4, 0, 0, 2, 1, 1, 2, 3};
  const auto tiles =
      mosaicLayout(600, weights.size(), [&](std::size_t i) { return weights[i]; }, {});
  ASSERT_EQ(tiles.size(), 8u);
  EXPECT_DOUBLE_EQ(tiles[0].box.width, 2 * 113.6 + 8);
  EXPECT_DOUBLE_EQ(tiles[0].box.height, 232);
  // Item 3 (2x1) meets the last cell of the first row and shrinks to one column.
  EXPECT_DOUBLE_EQ(tiles[3].box.left, 4 * 121.6);
  EXPECT_DOUBLE_EQ(tiles[3].box.top, 0);
  EXPECT_DOUBLE_EQ(tiles[3].box.width, 113.6);
  // The next item takes the first free cell of the second row, beside item 0.
  EXPECT_DOUBLE_EQ(tiles[4].box.left, 2 * 121.6);
  EXPECT_DOUBLE_EQ(tiles[4].box.top, 120);
  EXPECT_DOUBLE_EQ(tiles[4].box.height, 232);
  // No two tiles overlap.
  for (std::size_t a = 0; a < tiles.size(); ++a)
    for (std::size_t b = a + 1; b < tiles.size(); ++b) {
      const Box &x = tiles[a].box, &y = tiles[b].box;
      const bool apart = x.left + x.width <= y.left + 1e-9 || y.left + y.width <= x.left + 1e-9 ||
                         x.bottom() <= y.top + 1e-9 || y.bottom() <= x.top + 1e-9;
      EXPECT_TRUE(apart) << a << " and " << b;
    }
}

TEST(MosaicLayout, EmptyOrZeroWidthHasNoTiles) {
  EXPECT_TRUE(mosaicLayout(600, 0, byIndex, {}).empty());
  const auto none = mosaicLayout(0, 5, byIndex, {});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(contentHeight(none), 0);
  EXPECT_TRUE(mosaicLayout(std::nan(""), 5, byIndex, {}).empty());
}

TEST(MasonryLayout, ColumnsAndDealing) {
  EXPECT_EQ(masonryColumnCount(530), 2);
  EXPECT_EQ(masonryColumnCount(800), 3);
  EXPECT_EQ(masonryColumnCount(100), 2);
  const auto tiles = masonryLayout(800, 7, [](std::size_t i, double) { return 10.0 * (i + 1); });
  // Items 0, 3, 6 share the first column, stacked with the gap between them.
  EXPECT_EQ(tiles[3].box.left, 0);
  EXPECT_EQ(tiles[6].box.left, 0);
  EXPECT_EQ(tiles[3].box.top, 10 + 8);
  EXPECT_EQ(tiles[6].box.top, 10 + 8 + 40 + 8);
  EXPECT_DOUBLE_EQ(tiles[1].box.left, (800 - 16) / 3.0 + 8);
}

TEST(UniformGridLayout, ColumnsTilesAndVisibleRange) {
  const UniformGrid g = uniformGrid(800, 10000, 210);
  EXPECT_EQ(g.columns, 3);  // ceil(800 / 268)
  EXPECT_DOUBLE_EQ(g.tileWidth, (800 - 16) / 3.0);
  EXPECT_DOUBLE_EQ(g.tile(4).top, 218);
  EXPECT_DOUBLE_EQ(g.contentHeight(), 3334 * 218.0 - 8);
  // A screenful in the middle realises only its rows.
  const auto [first, last] = g.visible(218 * 100, 218 * 100 + 900);
  EXPECT_EQ(first, 300u);
  EXPECT_EQ(last, 315u);
  EXPECT_EQ(uniformGrid(0, 3, 210).columns, 1);
  EXPECT_EQ(uniformGrid(0, 0, 210).contentHeight(), 0);
  EXPECT_EQ(g.visible(1e9, 1e9 + 10).first, 10000u);
}

}  // namespace
}  // namespace quorvel::layout
