/*
 * Times the layout arithmetic alone for 10,000 tiles, with no window or widgets: whole mosaic and
 * masonry layouts, then lookups of the tiles meeting a 900-high view that moves down layouts built
 * before timing starts.
 */
#include <benchmark/benchmark.h>

#include <cstddef>

#include "app/common/layout/tile_layout.h"

namespace {

using namespace quorvel::layout;

constexpr std::size_t kItems = 10000;

// Uneven but repeatable weights from 0 to 999: the first three tiles get 0, 919 and 838.
double weightOf(std::size_t i) { return static_cast<double>((i * 7919) % 1000); }

void BM_MosaicFirstLayout(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mosaicLayout(1200, kItems, weightOf, {}));
}
BENCHMARK(BM_MosaicFirstLayout)->Unit(benchmark::kMillisecond);

void BM_MasonryFirstLayout(benchmark::State& state) {
  auto height = [](std::size_t i, double) { return 120.0 + static_cast<double>(i % 5) * 30; };
  for (auto _ : state) benchmark::DoNotOptimize(masonryLayout(1200, kItems, height));
}
BENCHMARK(BM_MasonryFirstLayout)->Unit(benchmark::kMillisecond);

void BM_UniformGridScrollFrame(benchmark::State& state) {
  const UniformGrid grid = uniformGrid(1200, kItems, 210);
  double top = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(grid.visible(top, top + 900));
    // Wraps only once top has passed the end, so the last lookups reach below the content.
    top = top > grid.contentHeight() ? 0 : top + 37;
  }
}
BENCHMARK(BM_UniformGridScrollFrame);

// What a masonry scroll frame asks: the tiles meeting the view among all placements.
void BM_MasonryScrollFrame(benchmark::State& state) {
  const auto tiles = masonryLayout(1200, kItems, [](std::size_t, double) { return 150.0; });
  double top = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(visibleTiles(tiles, top, top + 900));
    // The contentHeight call is timed too, along with the lookup.
    top = top > contentHeight(tiles) ? 0 : top + 37;
  }
}
BENCHMARK(BM_MasonryScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
