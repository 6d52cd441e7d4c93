// The palette over 10,000 tasks, 10,000 notes (bodies of about 2 KB), 2,000 documents and 2,000
// events: one keystroke once the items are read, the search and the list rebuilt (under 16 ms).
// A query matching nothing reads every item; one matching many rebuilds a full list.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/ui/shell/shell_shortcuts.h"
#include "app/ui/views/overview/command_palette.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr int kItems = 10'000;
constexpr int kOtherItems = 2'000;
constexpr size_t kBodyBytes = 2048;

// Items with a title and the longer texts the search reads after it.
std::vector<LinkableItem> generated(const std::string& kind, int count) {
  std::vector<LinkableItem> items;
  items.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    const std::string title = kind + " " + std::to_string(n);
    items.push_back(LinkableItem{std::to_string(n),
                                 title,
                                 false,
                                 {title, title + " details, a few lines of text about it",
                                  "where and when: room " + std::to_string(n % 40)}});
  }
  return items;
}

struct Palette {
  Palette() : stores(kItems, kItems, kBodyBytes) {
    sources = LinkSources::of(&stores.tasks(), &stores.notes(), nullptr);
    sources.items[appModuleIndex(AppModule::documents)] = [] {
      return generated("Scan", kOtherItems);
    };
    sources.items[appModuleIndex(AppModule::events)] = [] {
      return generated("Meeting", kOtherItems);
    };
    view = std::make_unique<ui::CommandPalette>(
        ui::CommandPaletteServices{catalog, navigation, &sources},
        ui::shellCommands([](ui::ShellCommand) {}, {}), nullptr);
    window.add(*view);
    window.set_default_size(560, 520);
    window.show_all();
    bench_ui::pump();
    // The first search reads the items; keystrokes after it are what is measured.
    view->queryField().set_text("zebra");
    while (Glib::MainContext::get_default()->iteration(false)) {
    }
  }
  ~Palette() { window.remove(); }

  bench_stores::ModuleStores stores;
  LinkSources sources;
  CatalogHolder catalog{"en"};
  NavigationProvider navigation;
  Gtk::Window window;
  std::unique_ptr<ui::CommandPalette> view;
};

Palette& palette() {
  static Palette shared;
  return shared;
}

void keystrokes(benchmark::State& state, const char* shorter, const char* longer) {
  if (!bench_ui::displayReady(state)) return;
  Palette& p = palette();
  p.view->queryField().set_text(shorter);
  bool grow = true;
  for (auto _ : state) {
    const char* query = grow ? longer : shorter;
    grow = !grow;
    state.SetIterationTime(bench_ui::timed([&] { p.view->queryField().set_text(query); }));
    bench_ui::pump();
  }
}

void BM_KeystrokeMatchingNothing(benchmark::State& state) { keystrokes(state, "zebr", "zebra"); }
BENCHMARK(BM_KeystrokeMatchingNothing)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_KeystrokeMatchingMany(benchmark::State& state) { keystrokes(state, "me", "mee"); }
BENCHMARK(BM_KeystrokeMatchingMany)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
