// The virtualised grids with 10,000 items in a shown window: the first layout up to the first
// frame (target: under 50 ms), scrolling down one screenful to the next frame (target: under
// 8 ms), and the resident memory a grid adds once scrolled through (target: under 30 MB; run it
// alone, --benchmark_filter=Memory, so that earlier runs' freed memory does not hide growth).
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/components/common/tile_grids.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr std::size_t kItems = 10'000;

std::vector<std::string> keys() {
  std::vector<std::string> out;
  out.reserve(kItems);
  for (std::size_t i = 0; i < kItems; ++i) out.push_back("item-" + std::to_string(i));
  return out;
}

// A card as pages show them: a title and two lines of text.
Gtk::Widget* card(std::size_t index) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  box->pack_start(*Gtk::manage(new Gtk::Label("Card " + std::to_string(index))), false, false);
  auto* body = Gtk::manage(new Gtk::Label("A few words of the body\nand a second line"));
  body->set_line_wrap(true);
  box->pack_start(*body, false, false);
  box->show_all();
  return box;
}

void refill(Gtk::Widget& widget, std::size_t index) {
  auto* box = dynamic_cast<Gtk::Box*>(&widget);
  if (!box) return;
  auto children = box->get_children();
  if (auto* title = dynamic_cast<Gtk::Label*>(children.front()))
    title->set_text("Card " + std::to_string(index));
}

enum class Kind { uniform, masonry };

std::unique_ptr<ui::VirtualTileGrid> makeGrid(Kind kind) {
  if (kind == Kind::uniform) return std::make_unique<ui::UniformTileGrid>(140, card, refill);
  return std::make_unique<ui::ColumnMasonry>(
      [](std::size_t i, double) { return 90.0 + static_cast<double>((i * 37) % 120); }, card,
      refill);
}

struct Shown {
  Gtk::Window window;
  std::unique_ptr<ui::VirtualTileGrid> grid;
  explicit Shown(Kind kind) : grid(makeGrid(kind)) {
    window.set_default_size(1280, 800);
    window.add(*grid);
    window.show_all();
    bench_ui::untilPainted(window);
    bench_ui::pump();
  }
};

void firstLayout(benchmark::State& state, Kind kind) {
  if (!bench_ui::displayReady(state)) return;
  const std::vector<std::string> items = keys();
  for (auto _ : state) {
    auto shown = std::make_unique<Shown>(kind);
    // The keys handed over, then the frame that lays them out and paints them.
    const double keys = bench_ui::timed([&] { shown->grid->setKeys(items); });
    state.SetIterationTime(keys + bench_ui::untilPainted(shown->window));
    state.counters["widgets"] = static_cast<double>(shown->grid->builtCount());
    shown.reset();
    bench_ui::pump();
  }
}

void scrollScreenful(benchmark::State& state, Kind kind) {
  if (!bench_ui::displayReady(state)) return;
  Shown shown(kind);
  shown.grid->setKeys(keys());
  bench_ui::untilPainted(shown.window);
  auto adjustment = shown.grid->get_vadjustment();
  for (auto _ : state) {
    double next = adjustment->get_value() + adjustment->get_page_size();
    if (next + adjustment->get_page_size() > adjustment->get_upper()) next = 0;
    const double scroll = bench_ui::timed([&] { adjustment->set_value(next); });
    state.SetIterationTime(scroll + bench_ui::untilPainted(shown.window));
  }
  state.counters["widgets"] = static_cast<double>(shown.grid->builtCount());
}

// Built, shown and scrolled from top to bottom: what stays resident.
void memoryGrowth(benchmark::State& state, Kind kind) {
  if (!bench_ui::displayReady(state)) return;
  for (auto _ : state) {
    const double before = bench_ui::residentBytes();
    Shown shown(kind);
    shown.grid->setKeys(keys());
    bench_ui::untilPainted(shown.window);
    auto adjustment = shown.grid->get_vadjustment();
    while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper()) {
      adjustment->set_value(adjustment->get_value() + adjustment->get_page_size() * 4);
      bench_ui::untilPainted(shown.window);
    }
    state.counters["growth_MB"] = (bench_ui::residentBytes() - before) / (1024.0 * 1024.0);
    state.counters["widgets"] = static_cast<double>(shown.grid->builtCount());
  }
}

void BM_UniformFirstLayout(benchmark::State& s) { firstLayout(s, Kind::uniform); }
void BM_MasonryFirstLayout(benchmark::State& s) { firstLayout(s, Kind::masonry); }
void BM_UniformScrollScreenful(benchmark::State& s) { scrollScreenful(s, Kind::uniform); }
void BM_MasonryScrollScreenful(benchmark::State& s) { scrollScreenful(s, Kind::masonry); }
void BM_UniformMemoryGrowth(benchmark::State& s) { memoryGrowth(s, Kind::uniform); }
void BM_MasonryMemoryGrowth(benchmark::State& s) { memoryGrowth(s, Kind::masonry); }

// Manual time: the work of the frame, not the wait for the display's next tick.
BENCHMARK(BM_UniformFirstLayout)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MasonryFirstLayout)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UniformScrollScreenful)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MasonryScrollScreenful)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UniformMemoryGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MasonryMemoryGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace quorvel
