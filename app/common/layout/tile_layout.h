#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Placement of the module pages' grids and of the detail sheets, as plain arithmetic so that the
// widgets only draw what these functions decide.
namespace quorvel::layout {

struct Box {
  double left = 0, top = 0, width = 0, height = 0;
  double bottom() const { return top + height; }
};

struct Insets {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Sheets fill a narrow screen and float as a fixed-width panel on a wide one.
namespace detail_sheet {
inline constexpr double kCompactBelow = 500;
// A width that is not a number is not compact.
bool isCompact(double screenWidth);
Insets insetPadding(double screenWidth);
// Unbounded (infinity) when compact.
double width(double screenWidth, double panelWidth);
struct Constraints {
  double maxWidth;  // infinity: unbounded
  double maxHeight;
};
Constraints constraints(double screenWidth, double screenHeight, double heightFactor,
                        double panelWidth);
}  // namespace detail_sheet

struct MosaicSpan {
  int columns = 1;
  int rows = 1;
  bool operator==(const MosaicSpan&) const = default;
  std::string text() const;  // "2x1"
};

struct MosaicSettings {
  double gap = 8;
  double minColumnWidth = 104;
  double rowHeight = 112;
  double maxTileWidth = 340;
  double maxTileHeight = 340;
};

struct MosaicMetrics {
  int columns = 0;
  double columnWidth = 0;
  double rowHeight = 0;
  std::vector<MosaicSpan> spans;  // by area ascending, fewer columns first on a tie
};

struct TilePlacement {
  std::size_t index = 0;
  Box box;
};

MosaicMetrics mosaicMetrics(double width, const MosaicSettings& settings);
// One span per item: heavier items get larger spans, in equal portions.
std::vector<MosaicSpan> mosaicSpansByRank(const MosaicMetrics& metrics, std::size_t itemCount,
                                          const std::function<double(std::size_t)>& weight);
// One placement per item, in item order; none for no items or a width not above 0.
std::vector<TilePlacement> mosaicLayout(double width, std::size_t itemCount,
                                        const std::function<double(std::size_t)>& weight,
                                        const MosaicSettings& settings);
double contentHeight(const std::vector<TilePlacement>& placements);

// Cards dealt round-robin into equal columns; each column stacks its cards by their heights.
int masonryColumnCount(double width, double gap = 8, double minColumnWidth = 260);
// `height(i, columnWidth)` gives a card's height at the column width.
std::vector<TilePlacement> masonryLayout(double width, std::size_t itemCount,
                                         const std::function<double(std::size_t, double)>& height,
                                         double gap = 8, double minColumnWidth = 260);

struct UniformGrid {
  int columns = 1;
  double tileWidth = 0;
  double tileHeight = 0;
  double gap = 8;
  std::size_t itemCount = 0;

  Box tile(std::size_t index) const;
  double contentHeight() const;
  // The items whose rows meet [top, bottom), as [first, last).
  std::pair<std::size_t, std::size_t> visible(double top, double bottom) const;
};
UniformGrid uniformGrid(double width, std::size_t itemCount, double tileHeight,
                        double maxTileWidth = 260, double gap = 8);

// The placements that meet [top, bottom), in item order.
std::vector<std::size_t> visibleTiles(const std::vector<TilePlacement>& placements, double top,
                                      double bottom);

}  // namespace quorvel::layout
