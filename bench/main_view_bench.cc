// A module switch in the main view with 10,000 tasks and 10,000 notes on their pages: from the
// tab press to the first frame of the new page (target: under 50 ms; the wait for the display's
// next tick is left out). The pages are filled the
// way module pages fill them, over the kit's virtualised list and grid.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/keyed_list.h"
#include "app/ui/components/common/tile_grids.h"
#include "app/ui/views/main_view.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr std::size_t kItems = 10'000;

std::vector<std::string> keys(const char* prefix) {
  std::vector<std::string> out;
  out.reserve(kItems);
  for (std::size_t i = 0; i < kItems; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

Gtk::Widget* row(const std::string& text) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  box->pack_start(*Gtk::manage(new Gtk::CheckButton()), false, false);
  box->pack_start(*Gtk::manage(new Gtk::Label(text)), true, true);
  box->show_all();
  return box;
}

class TasksPage : public ui::ModuleShellPage {
 public:
  TasksPage() : list_(48, [](const std::string& key) { return row("Task " + key); }) {
    list_.setKeys(keys("t"));
    list_.show_all();
    menu_.show();
  }
  Gtk::Widget& page() override { return list_; }
  Gtk::Widget& leftMenu() override { return menu_; }
  std::string title(const AppLocalizations&) const override { return "All Tasks (10000)"; }
  bool openItem(std::string_view) override { return false; }

 private:
  ui::VirtualKeyedList list_;
  Gtk::Box menu_;
};

class NotesPage : public ui::ModuleShellPage {
 public:
  NotesPage()
      : grid_(
            160, [](std::size_t i) { return row("Note " + std::to_string(i)); },
            [](Gtk::Widget&, std::size_t) {}) {
    grid_.setKeys(keys("n"));
    grid_.show_all();
    menu_.show();
  }
  Gtk::Widget& page() override { return grid_; }
  Gtk::Widget& leftMenu() override { return menu_; }
  std::string title(const AppLocalizations&) const override { return "All Notes (10000)"; }
  bool openItem(std::string_view) override { return false; }

 private:
  ui::UniformTileGrid grid_;
  Gtk::Box menu_;
};

void BM_ModuleSwitchToFirstFrame(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  auto preferences = std::make_shared<MemoryPreferenceStore>();
  AppSettingsProvider settings(preferences);
  settings.loadSettings();
  NavigationProvider navigation;
  AuthProvider auth;
  CatalogHolder catalog("en");
  ui::MainView::ModulePages pages;
  pages[0] = std::make_unique<TasksPage>();
  pages[1] = std::make_unique<NotesPage>();
  Gtk::Window window;
  window.set_default_size(1280, 800);
  auto* view = Gtk::manage(
      new ui::MainView({settings, navigation, auth, nullptr}, catalog, std::move(pages)));
  window.add(*view);
  window.show_all();
  bench_ui::untilPainted(window);
  bench_ui::pump();

  bool notes = false;
  for (auto _ : state) {
    notes = !notes;
    const double press = bench_ui::timed(
        [&] { view->moduleTab(notes ? AppModule::notes : AppModule::tasks).clicked(); });
    state.SetIterationTime(press + bench_ui::untilPainted(window));
    // Let the cross-fade finish so that every switch starts from a settled page.
    while (view->pageArea().get_transition_running()) gtk_main_iteration_do(true);
    bench_ui::pump();
  }
}
// Manual time: the press and the frame's work, not the wait for the display's next tick.
BENCHMARK(BM_ModuleSwitchToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace quorvel
