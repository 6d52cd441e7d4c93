// A module switch in the main view with 10,000 tasks and 10,000 notes in the store: from the tab
// press to the first frame of the new page (target: under 50 ms; the wait for the display's next
// tick is left out). The tasks page is the module's own over its holder; the notes are shown in the
// kit's virtualised grid, as a notes page shows them.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/tile_grids.h"
#include "app/ui/views/root/main_view.h"
#include "app/ui/views/tasks/tasks_module_page.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

constexpr int kItems = 10'000;

bench_stores::ModuleStores& sharedStores() {
  static bench_stores::ModuleStores stores(kItems, kItems);
  return stores;
}

Gtk::Widget* tile(const std::string& text) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  box->pack_start(*Gtk::manage(new Gtk::Label(text)), false, false);
  box->show_all();
  return box;
}

class NotesPage : public ui::ModuleShellPage {
 public:
  explicit NotesPage(NotesProvider& notes)
      : notes_(notes.allNotes()),
        grid_(
            160, [this](std::size_t i) { return tile(notes_[i]->title); },
            [](Gtk::Widget&, std::size_t) {}) {
    std::vector<std::string> keys;
    keys.reserve(notes_.size());
    for (const NotePtr& note : notes_) keys.push_back(note->id);
    grid_.setKeys(std::move(keys));
    grid_.show_all();
    menu_.show();
  }
  Gtk::Widget& page() override { return grid_; }
  Gtk::Widget& leftMenu() override { return menu_; }
  std::string title(const AppLocalizations&) const override { return "All Notes"; }
  std::optional<std::size_t> count() const override { return notes_.size(); }
  bool openItem(std::string_view) override { return false; }

 private:
  std::vector<NotePtr> notes_;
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
  bench_stores::ModuleStores& stores = sharedStores();
  ui::MainView::ModulePages pages;
  pages[0] = std::make_unique<ui::TasksModulePage>(ui::TaskDetailServices{stores.tasks(), catalog});
  pages[1] = std::make_unique<NotesPage>(stores.notes());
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
