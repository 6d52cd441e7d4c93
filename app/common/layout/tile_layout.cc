/*
 * Computes sheet sizes and the boxes of three kinds of grid from plain widths, heights and gaps.
 * The mosaic path derives columns and allowed spans from the width, ranks the items by weight to
 * give each a span, then packs them into a cell map in item order. Masonry stacks tiles of
 * differing heights per column, while the uniform grid stores only its measures and works out
 * boxes and visible ranges on demand. No state is kept between calls.
 */
#include "app/common/layout/tile_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quorvel::layout {

namespace detail_sheet {

bool isCompact(double screenWidth) { return screenWidth < kCompactBelow; }

Insets insetPadding(double screenWidth) {
  const double side = isCompact(screenWidth) ? 0 : 32;
  return {side, 24, side, 24};
}

double width(double screenWidth, double panelWidth) {
  return isCompact(screenWidth) ? std::numeric_limits<double>::infinity() : panelWidth;
}

Constraints constraints(double screenWidth, double screenHeight, double heightFactor,
                        double panelWidth) {
  // A compact screen ignores both panelWidth and heightFactor.
  if (isCompact(screenWidth)) return {std::numeric_limits<double>::infinity(), screenHeight * 0.92};
  return {panelWidth, screenHeight * heightFactor};
}

}  // namespace detail_sheet

std::string MosaicSpan::text() const {
  return std::to_string(columns) + "x" + std::to_string(rows);
}

MosaicMetrics mosaicMetrics(double width, const MosaicSettings& s) {
  MosaicMetrics m;
  // n columns need n * minColumnWidth + (n - 1) * gap, which solves to this quotient. With the
  // default settings a width of 360 gives 368 / 112 = 3.28, so 3 columns of about 114.7.
  const double fit = std::floor((width + s.gap) / (s.minColumnWidth + s.gap));
  // Capped before the cast, because converting a double beyond the range of int is undefined. The
  // floor of 2 holds even when the columns then come out narrower than minColumnWidth.
  m.columns = std::isfinite(fit) ? std::max(2, static_cast<int>(std::min(fit, 1e6))) : 2;
  m.columnWidth = (width - (m.columns - 1) * s.gap) / m.columns;
  m.rowHeight = s.rowHeight;
  // A wide tile leaves at least one column beside it, so with 2 columns every span is one column
  // wide.
  int wide = std::min(m.columns - 1, 2);
  while (wide > 1 && wide * m.columnWidth + (wide - 1) * s.gap > s.maxTileWidth) --wide;
  int tall = 2;
  while (tall > 1 && tall * s.rowHeight + (tall - 1) * s.gap > s.maxTileHeight) --tall;
  for (int c = 1; c <= wide; ++c)
    for (int r = 1; r <= tall; ++r) m.spans.push_back({c, r});
  // The order matters to mosaicSpansByRank, which takes the front as the smallest span and hands
  // out later ones to heavier items. A full set sorts as 1x1, 1x2, 2x1, 2x2.
  std::stable_sort(m.spans.begin(), m.spans.end(), [](const MosaicSpan& a, const MosaicSpan& b) {
    const int areaA = a.columns * a.rows, areaB = b.columns * b.rows;
    return areaA != areaB ? areaA < areaB : a.columns < b.columns;
  });
  return m;
}

std::vector<MosaicSpan> mosaicSpansByRank(const MosaicMetrics& metrics, std::size_t itemCount,
                                          const std::function<double(std::size_t)>& weight) {
  const MosaicSpan smallest = metrics.spans.empty() ? MosaicSpan{} : metrics.spans.front();
  std::vector<MosaicSpan> spans(itemCount, smallest);
  const std::size_t kinds = metrics.spans.size();
  if (itemCount == 0 || kinds <= 1) return spans;
  std::vector<double> weights(itemCount);
  // Each weight is asked for once, so the sort compares fixed values however often it looks at an
  // item.
  for (std::size_t i = 0; i < itemCount; ++i) weights[i] = weight(i);
  std::vector<std::size_t> order(itemCount);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return weights[a] < weights[b]; });
  // Scales the rank to a span index by integer division. With 4 spans and 10 items, ranks 0-2 get
  // the first, 3-4 the second, 5-7 the third and 8-9 the last. Equal weights keep item order, so
  // the later item ranks higher.
  for (std::size_t rank = 0; rank < itemCount; ++rank)
    spans[order[rank]] = metrics.spans[rank * kinds / itemCount];
  return spans;
}

std::vector<TilePlacement> mosaicLayout(double width, std::size_t itemCount,
                                        const std::function<double(std::size_t)>& weight,
                                        const MosaicSettings& settings) {
  std::vector<TilePlacement> out;
  if (itemCount == 0 || !(width > 0)) return out;
  const MosaicMetrics m = mosaicMetrics(width, settings);
  const std::vector<MosaicSpan> spans = mosaicSpansByRank(m, itemCount, weight);
  const auto n = static_cast<std::size_t>(m.columns);
  std::vector<char> taken;  // rows of n cells
  // Adds rows as they are touched, so the search below always finds a free cell. Growing may move
  // the storage, so a returned reference must not be kept across another call.
  auto cell = [&](std::size_t row, std::size_t col) -> char& {
    if (taken.size() < (row + 1) * n) taken.resize((row + 1) * n, 0);
    return taken[row * n + col];
  };
  std::size_t row = 0, col = 0;
  out.reserve(itemCount);
  for (std::size_t i = 0; i < itemCount; ++i) {
    while (cell(row, col)) {
      if (++col == n) col = 0, ++row;
    }
    // At least 1, since the search stopped on a free cell. A span wider than the run is narrowed
    // rather than moved on, which leaves no hole behind the cursor. Looking at this row alone is
    // enough: tiles start at or above it, so one that fills a cell below also fills the cell over
    // it here.
    std::size_t free = 0;
    while (col + free < n && !cell(row, col + free)) ++free;
    const std::size_t cols = std::min<std::size_t>(spans[i].columns, free);
    const auto rows = static_cast<std::size_t>(spans[i].rows);
    for (std::size_t r = 0; r < rows; ++r)
      for (std::size_t c = 0; c < cols; ++c) cell(row + r, col + c) = 1;
    const double g = settings.gap;
    // A tile over several cells also covers the gaps between them.
    out.push_back({i,
                   {col * (m.columnWidth + g), row * (m.rowHeight + g),
                    cols * m.columnWidth + (cols - 1) * g, rows * m.rowHeight + (rows - 1) * g}});
  }
  return out;
}

double contentHeight(const std::vector<TilePlacement>& placements) {
  double h = 0;
  for (const auto& p : placements) h = std::max(h, p.box.bottom());
  return h;
}

int masonryColumnCount(double width, double gap, double minColumnWidth) {
  const double fit = std::floor((width + gap) / (minColumnWidth + gap));
  return std::isfinite(fit) ? std::max(2, static_cast<int>(std::min(fit, 1e6))) : 2;
}

std::vector<TilePlacement> masonryLayout(double width, std::size_t itemCount,
                                         const std::function<double(std::size_t, double)>& height,
                                         double gap, double minColumnWidth) {
  std::vector<TilePlacement> out;
  if (itemCount == 0 || !(width > 0)) return out;
  const int n = masonryColumnCount(width, gap, minColumnWidth);
  const double cw = (width - (n - 1) * gap) / n;
  std::vector<double> tops(static_cast<std::size_t>(n), 0);
  out.reserve(itemCount);
  for (std::size_t i = 0; i < itemCount; ++i) {
    const std::size_t c = i % static_cast<std::size_t>(n);
    // A negative height counts as 0, so a tile cannot pull the next one in its column upwards.
    const double h = std::max(0.0, height(i, cw));
    out.push_back({i, {c * (cw + gap), tops[c], cw, h}});
    tops[c] += h + gap;
  }
  return out;
}

Box UniformGrid::tile(std::size_t index) const {
  const auto cols = static_cast<std::size_t>(columns);
  const std::size_t row = index / cols, col = index % cols;
  return {col * (tileWidth + gap), row * (tileHeight + gap), tileWidth, tileHeight};
}

double UniformGrid::contentHeight() const {
  if (itemCount == 0) return 0;
  // Rounds up to count a partly filled last row: 7 items in 3 columns give 9 / 3 = 3 rows. The
  // early return for no items keeps the unsigned rows - 1 from wrapping.
  const std::size_t rows = (itemCount + columns - 1) / columns;
  return rows * tileHeight + (rows - 1) * gap;
}

std::pair<std::size_t, std::size_t> UniformGrid::visible(double top, double bottom) const {
  if (itemCount == 0 || bottom <= top) return {0, 0};
  // A row is counted together with the gap below it. With a pitch of 108 and 3 columns, [250, 500)
  // covers rows 2 to 4, hence items [6, 15), cut to itemCount.
  const double pitch = tileHeight + gap;
  const double firstRow = std::max(0.0, std::floor(top / pitch));
  const double endRow = std::max(0.0, std::ceil(bottom / pitch));
  const auto cols = static_cast<std::size_t>(columns);
  const std::size_t first = std::min(itemCount, static_cast<std::size_t>(firstRow) * cols);
  const std::size_t last = std::min(itemCount, static_cast<std::size_t>(endRow) * cols);
  return {first, last};
}

UniformGrid uniformGrid(double width, std::size_t itemCount, double tileHeight, double maxTileWidth,
                        double gap) {
  UniformGrid g;
  const double w = std::max(0.0, width);
  // Rounds up, unlike the other grids, because the limit here is a largest tile width: 600 with
  // the defaults gives 2.24, so 3 columns of about 194.7.
  const double fit = std::ceil(w / (maxTileWidth + gap));
  g.columns = std::isfinite(fit) ? std::max(1, static_cast<int>(std::min(fit, 1e6))) : 1;
  g.tileWidth = std::max(0.0, (w - (g.columns - 1) * gap) / g.columns);
  g.tileHeight = tileHeight;
  g.gap = gap;
  g.itemCount = itemCount;
  return g;
}

std::vector<std::size_t> visibleTiles(const std::vector<TilePlacement>& placements, double top,
                                      double bottom) {
  std::vector<std::size_t> out;
  // Tests every placement, since masonry tops do not rise steadily in item order. A tile that
  // merely touches an edge of the range is left out.
  for (const auto& p : placements)
    if (p.box.bottom() > top && p.box.top < bottom) out.push_back(p.index);
  return out;
}

}  // namespace quorvel::layout
