// The search panel over 10,000 tasks and 10,000 notes with bodies of about 2 KB: the first search
// after start (target under 150 ms), and one keystroke once the panel has its items, the search
// and the results rebuilt (under 16 ms). The queries match nothing, so every item is read.
//
// "After start" is as the application has it: the holders are loaded, the window draws its first
// frame, and the note texts are read on a worker while the application idles; the panel's first
// search comes after that (the time the worker took is reported as texts_read_ms: a person
// opening the panel and typing two letters needs longer). The same search while the worker is
// still reading is measured apart.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>

#include "app/l10n/catalog_holder.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/links/note_search_texts.h"
#include "app/providers/navigation_provider.h"
#include "app/ui/views/overview/global_search_view.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr int kItems = 10'000;
constexpr size_t kBodyBytes = 2048;

struct Panel {
  Panel()
      : stores(kItems, kItems, kBodyBytes),
        loaded(std::chrono::steady_clock::now()),
        sources(LinkSources::of(&stores.tasks(), &stores.notes(), nullptr)) {
    view = std::make_unique<ui::GlobalSearchView>(
        ui::GlobalSearchServices{catalog, navigation, sources, nullptr}, AppModule::tasks, nullptr);
    window.add(*view);
    window.set_default_size(640, 800);
    window.show_all();
    bench_ui::pump();
  }
  ~Panel() { window.remove(); }

  // The application idles until the note texts are read; milliseconds since the holders loaded.
  double idleUntilNoteTextsRead() {
    while (sources.noteTexts->pending()) Glib::MainContext::get_default()->iteration(true);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loaded)
        .count();
  }

  bench_stores::ModuleStores stores;
  std::chrono::steady_clock::time_point loaded;
  LinkSources sources;
  CatalogHolder catalog{"en"};
  NavigationProvider navigation;
  Gtk::Window window;
  std::unique_ptr<ui::GlobalSearchView> view;
};

Panel& panel() {
  static Panel shared;
  return shared;
}

// Runs first and once.
void BM_FirstSearch(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  Panel& p = panel();
  state.counters["texts_read_ms"] = p.idleUntilNoteTextsRead();
  for (auto _ : state) {
    state.SetIterationTime(bench_ui::timed([&] { p.view->queryField().set_text("zebra"); }));
  }
}
BENCHMARK(BM_FirstSearch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Other notes (their texts not read yet), searched right after the first frame: the worker has
// just started, the search finds what is read, and the results are searched again once the
// worker is done (refreshed_ms: the time until then).
void BM_FirstSearchWhileTextsRead(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  Panel early;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    state.SetIterationTime(bench_ui::timed([&] { early.view->queryField().set_text("zebra"); }));
    early.idleUntilNoteTextsRead();
    bench_ui::pump();
    state.counters["refreshed_ms"] = std::chrono::duration<double, std::milli>(
                                         std::chrono::steady_clock::now() - begin)
                                         .count();
  }
}
BENCHMARK(BM_FirstSearchWhileTextsRead)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Keystroke(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  Panel& p = panel();
  p.view->queryField().set_text("zebr");
  bool longer = true;
  for (auto _ : state) {
    const char* query = longer ? "zebra" : "zebr";
    longer = !longer;
    state.SetIterationTime(bench_ui::timed([&] { p.view->queryField().set_text(query); }));
    bench_ui::pump();
  }
}
BENCHMARK(BM_Keystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reading the holders' items again (after a holder notified), and the search over items read
// before, as the panel keeps them.
void BM_ReadItems(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  Panel& p = panel();
  for (auto _ : state) benchmark::DoNotOptimize(p.sources.all());
}
BENCHMARK(BM_ReadItems)->Unit(benchmark::kMillisecond);

void BM_SearchOnly(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  Panel& p = panel();
  GlobalSearch::ModuleItems items = p.sources.all();
  for (auto& module : items) GlobalSearch::prepare(module);
  for (auto _ : state)
    benchmark::DoNotOptimize(GlobalSearch::run("zebra", AppModule::tasks, items));
}
BENCHMARK(BM_SearchOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
