// The trash of a long-used device: 10,000 deleted items (4,000 tasks, 3,000 notes, 500 documents,
// 2,500 events), a minute apart. Reading them into the trash on its own, then the page from the
// request to its first frame with the rows, and the frames of scrolling through it.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/providers/trash/trash_provider.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/shell/window_chrome.h"
#include "app/ui/views/trash/trash_view.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"
#include "tests/support/trash_store.h"

namespace quorvel {
namespace {

class Trash {
 public:
  Trash() : data_(dir_.path, "http://127.0.0.1:9/", time_) {
    for (int i = 0; i < 4'000; ++i) data_.deletedTask("Task number " + std::to_string(i));
    for (int i = 0; i < 3'000; ++i) data_.deletedNote("Note number " + std::to_string(i));
    for (int i = 0; i < 500; ++i) data_.deletedDocument("", "file-" + std::to_string(i) + ".pdf");
    for (int i = 0; i < 2'500; ++i) data_.deletedEvent("Event number " + std::to_string(i));
    trash_ = std::make_unique<TrashProvider>(data_.sources([](AppModule) {}, [] { return false; }));
  }
  TrashProvider& trash() { return *trash_; }

 private:
  bench_stores::BenchDir dir_;
  ScopedFakeTime time_;
  testing::TrashStore data_;
  std::unique_ptr<TrashProvider> trash_;
};

Trash& sharedTrash() {
  static Trash trash;
  return trash;
}

void BM_TrashLoad10000(benchmark::State& state) {
  TrashProvider& trash = sharedTrash().trash();
  for (auto _ : state) {
    trash.load();
    benchmark::DoNotOptimize(trash.items().size());
  }
  state.counters["items"] = static_cast<double>(trash.items().size());
}
BENCHMARK(BM_TrashLoad10000)->Unit(benchmark::kMillisecond);

void BM_OpenTrashPage10000(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  TrashProvider& trash = sharedTrash().trash();
  CatalogHolder catalog("en");
  ui::WindowChrome chrome(false);
  double firstFrame = 0, slowest = 0, total = 0, slowestCpu = 0, totalCpu = 0;
  double slowestWhole = 0, slowestWholeCpu = 0, slowestFade = 0;
  static double processFirst = -1;
  int frames = 0;
  std::size_t realized = 0;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(1200, 900);
    ui::AppOverlay overlay;
    Gtk::Box page;
    Gtk::Button anchor("page");
    page.pack_start(anchor, false, false);
    window.add(overlay);
    overlay.pushRoute(page);
    window.show_all();
    bench_ui::pump();
    bench_ui::untilPainted(window);
    ui::TrashView* view = nullptr;
    // Up to the first frame that shows the rows (the load runs once the page is up). The
    // process's first page also loads what every screen shares (theme, icons, fonts), which the
    // application has loaded long before: that one is counted on its own.
    const double seconds = bench_ui::timed([&] {
      ui::TrashView::show(anchor, trash, catalog, chrome);
      view = dynamic_cast<ui::TrashView*>(overlay.currentRoute()->content());
      do {
        bench_ui::untilPainted(window);
      } while (view && !view->list().get_visible());
    });
    if (processFirst < 0) {
      processFirst = seconds;
    } else {
      firstFrame = std::max(firstFrame, seconds);
    }
    if (view == nullptr) {
      state.SkipWithError("no trash page");
      return;
    }
    // The page fades in over the one below for 200 ms, and its first frame with rows comes
    // well inside that. Frames of the fade paint the whole window through window-sized
    // offscreen buffers whether or not anything scrolls, and on a software display server their
    // cost follows the server's own allocator (the same requests took 4 ms or 15 to 50 ms of
    // server time from one run to the next). They are counted on their own, with no input, and
    // scrolling starts on the settled page.
    if (auto* routes = dynamic_cast<Gtk::Stack*>(overlay.currentRoute()->get_parent())) {
      while (routes->get_transition_running())
        slowestFade = std::max(slowestFade, bench_ui::untilPainted(
                                                window, nullptr, bench_ui::Repaint::asInvalidated));
    }
    auto adjustment = view->list().get_vadjustment();
    auto scroll = [&](bench_ui::Repaint repaint, double* cpu) {
      adjustment->set_value(std::min(adjustment->get_upper() - adjustment->get_page_size(),
                                     adjustment->get_value() + 173));
      return bench_ui::untilPainted(window, cpu, repaint);
    };
    // A scroll step's frame paints what the step invalidated, as on the desktop.
    for (int step = 0; step < 120; ++step) {
      double cpu = 0;
      const double frame = scroll(bench_ui::Repaint::asInvalidated, &cpu);
      slowest = std::max(slowest, frame);
      total += frame;
      slowestCpu = std::max(slowestCpu, cpu);
      totalCpu += cpu;
      ++frames;
    }
    // For comparison: steps whose frames paint the whole window again, which scrolling never
    // asks for.
    for (int step = 0; step < 40; ++step) {
      double cpu = 0;
      slowestWhole = std::max(slowestWhole, scroll(bench_ui::Repaint::wholeWindow, &cpu));
      slowestWholeCpu = std::max(slowestWholeCpu, cpu);
    }
    realized = view->list().realizedCount();
    overlay.popRoute();
    bench_ui::pump();
  }
  state.counters["first_frame_ms"] = firstFrame * 1000;
  state.counters["process_first_page_ms"] = processFirst * 1000;
  state.counters["slowest_fade_in_frame_ms"] = slowestFade * 1000;
  state.counters["slowest_scroll_frame_ms"] = slowest * 1000;
  state.counters["mean_scroll_frame_ms"] = frames ? total / frames * 1000 : 0;
  state.counters["slowest_scroll_frame_cpu_ms"] = slowestCpu * 1000;
  state.counters["mean_scroll_frame_cpu_ms"] = frames ? totalCpu / frames * 1000 : 0;
  state.counters["slowest_scroll_frame_whole_window_ms"] = slowestWhole * 1000;
  state.counters["slowest_scroll_frame_whole_window_cpu_ms"] = slowestWholeCpu * 1000;
  state.counters["rows_realized"] = static_cast<double>(realized);
}
BENCHMARK(BM_OpenTrashPage10000)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace quorvel
