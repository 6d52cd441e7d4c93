// Opening and closing each kind of dialog a few hundred times in a shown window: how many of the
// closed dialogs are still alive (target: none), how many widgets the window holds afterwards
// (target: as many as before) and how much resident memory each round adds once warm (target:
// flat, allocator noise only). Run one at a time (--benchmark_filter=Calendars) so that another
// kind's freed memory does not hide growth.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/common/async/block_on.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/events/events_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/detail_sheet_frame.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/events/calendar_management_dialog.h"
#include "app/ui/components/sheets/emoji_sheet.h"
#include "app/vurn/vurn_impl.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"

namespace quorvel {
namespace {

// Rounds run before the memory baseline is read. The benchmark argument must be larger than this:
// the growth is divided by the rounds left over, and with 20 or fewer no baseline would be read.
constexpr int kWarmRounds = 20;

// A window as the application has it: the overlay with one page to open dialogs from, and an
// events holder for the calendars dialog.
struct Shown {
  // The adapters are registered before the store is initialised, and the events holder has
  // finished its own start before the window is shown. Waiting for a paint and draining the loop
  // here keeps the window's first layout out of the widget count taken next.
  Shown() {
    registerVurnAdapters(store);
    store.init(dir.path.string());
    events =
        std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(store), &preferences);
    blockOn(events->init());
    window.set_default_size(1280, 800);
    window.add(overlay);
    overlay.pushRoute(page);
    page.pack_start(button, false, false);
    window.show_all();
    bench_ui::untilPainted(window);
    bench_ui::pump();
  }
  // Takes the overlay out of the window while both are still alive; the members are destroyed
  // after this body.
  ~Shown() { window.remove(); }

  // The declaration order matters, since members are destroyed in reverse: the widgets go first,
  // then the events holder, then the preferences and the store it was built on, and the folder
  // last.
  bench_stores::BenchDir dir;
  vurn::VurnImpl store;
  MemoryPreferenceStore preferences;
  std::unique_ptr<EventsProvider> events;
  CatalogHolder catalog{"en"};
  Gtk::Window window;
  ui::AppOverlay overlay;
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button button{"open"};
};

// An opened dialog without its result type, so that one loop can drive dialogs that answer with an
// int, a bool or a string. The route is a plain pointer and owns nothing.
struct Opened {
  ui::ModalRoute* route = nullptr;
  std::function<void()> close;
};

// The closure copies the shared handle, so the handle lives at least as long as the Opened, which
// in openAndClose ends with its round. Closing with nullopt means closing without an answer.
template <typename T>
Opened opened(const std::shared_ptr<ui::DialogHandle<T>>& handle) {
  return {handle->route(), [handle] { handle->close(std::nullopt); }};
}

using Opener = std::function<Opened(Shown&)>;

// Counts the widget itself and everything below it, so a box holding two labels gives 3.
// gtk_container_forall also visits a container's internal children, which gtk_container_foreach
// would leave out. The lambda captures nothing because GTK takes a C callback, so the total
// travels through the data pointer.
int countWidgets(GtkWidget* widget) {
  int count = 1;
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer total) { *static_cast<int*>(total) += countWidgets(child); },
        &count);
  }
  return count;
}

// Runs the main loop until no modal is left or two seconds have passed. The blocking iteration
// sleeps until there is an event instead of spinning, and the last pump handles what the close
// left queued before the result is read.
bool untilClosed(ui::AppOverlay& overlay) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (overlay.modalCount() > 0 && std::chrono::steady_clock::now() < deadline)
    gtk_main_iteration_do(true);
  bench_ui::pump();
  return overlay.modalCount() == 0;
}

void openAndClose(benchmark::State& state, const Opener& open) {
  if (!bench_ui::displayReady(state)) return;
  const int rounds = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Shown shown;
    const int widgetsBefore = countWidgets(GTK_WIDGET(shown.window.gobj()));
    int alive = 0;
    double warm = 0;
    for (int round = 0; round < rounds; ++round) {
      // Read before the dialog of round 20 opens, so with 300 rounds the growth covers rounds 20
      // to 299, which is 280 of them.
      if (round == kWarmRounds) warm = bench_ui::residentBytes();
      Opened dialog = open(shown);
      // Counts the dialog down when it is finalized.
      ++alive;
      // A weak reference does not keep the widget alive, so the counting itself cannot cause the
      // leak it looks for.
      g_object_weak_ref(
          G_OBJECT(dialog.route->content().gobj()),
          [](gpointer count, GObject*) { --*static_cast<int*>(count); }, &alive);
      bench_ui::untilPainted(shown.window);
      dialog.close();
      // A dialog left open would lie under the later ones and spoil the counts, so the run ends
      // with an error instead of reporting figures.
      if (!untilClosed(shown.overlay)) {
        state.SkipWithError("a dialog did not close");
        return;
      }
    }
    state.counters["alive"] = alive;
    state.counters["widgets_added"] = countWidgets(GTK_WIDGET(shown.window.gobj())) - widgetsBefore;
    // Bytes to kilobytes, then spread over the measured rounds: 2,867,200 bytes more after 300
    // rounds is 2,800 KB over 280 rounds, or 10 KB per round.
    state.counters["growth_KB_per_round"] =
        (bench_ui::residentBytes() - warm) / 1024.0 / (rounds - kWarmRounds);
  }
}

// The button's action is there to give the dialog a realistic closure to release; the benchmark
// never presses it and closes through the handle. The handle is captured by reference, so the
// button does not become another owner of it.
Opened alert(Shown& s) {
  return opened(ui::showAppDialog<int>(
      s.button,
      [](ui::DialogHandle<int>& handle) -> Gtk::Widget* {
        ui::AppDialogParams params;
        params.title = "Delete the list?";
        params.content = Gtk::manage(new Gtk::Label("Its tasks go with it."));
        params.actions = {Gtk::manage(new ui::AppButton("Delete", [&handle] { handle.close(1); }))};
        return Gtk::manage(new ui::AppDialog(std::move(params)));
      },
      [](std::optional<int>) {}));
}

Opened panel(Shown& s) {
  return opened(ui::showPanelDialog<int>(
      s.button,
      [](ui::DialogHandle<int>& handle) -> Gtk::Widget* {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        box->pack_start(*Gtk::manage(new ui::PanelDialogHeader(
            "Tools", "Close", [&handle] { handle.close(std::nullopt); })));
        // The index is captured by value, because the loop variable is gone by the time a button
        // could be pressed.
        for (int i = 0; i < 6; ++i) {
          box->pack_start(*Gtk::manage(
              new ui::AppButton("Tool " + std::to_string(i), [&handle, i] { handle.close(i); })));
        }
        return box;
      },
      [](std::optional<int>) {}));
}

Opened prompt(Shown& s) {
  return opened(ui::showTextPromptDialog(
      s.button, {.title = "Rename", .hint = "Name", .initialValue = "Inbox"}, s.catalog,
      [](std::optional<std::string>) {}));
}

Opened bottomSheet(Shown& s) {
  return opened(
      ui::showEmojiPicker(s.button, nullptr, s.catalog, [](std::optional<std::string>) {}));
}

Opened detailSheet(Shown& s) {
  ui::DetailSheetFrame::Params params;
  // Reports no unsaved edits whatever the entry and text view hold.
  params.hasChanges = [] { return false; };
  params.catalog = &s.catalog;
  return opened(ui::showDetailSheet<bool>(
      s.button, std::move(params),
      [](ui::DialogHandle<bool>&, const std::shared_ptr<ui::DetailSheetFrame>& frame) {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        box->pack_start(*Gtk::manage(new ui::DetailSheetCloseButton(frame)), false, false);
        box->pack_start(*Gtk::manage(new Gtk::Entry()), false, false);
        box->pack_start(*Gtk::manage(new Gtk::TextView()), true, true);
        return box;
      },
      [](std::optional<bool>) {}));
}

Opened calendars(Shown& s) {
  return opened(ui::showEventsCalendarManagementDialog(s.button, *s.events, s.catalog));
}

void BM_Alert(benchmark::State& s) { openAndClose(s, alert); }
void BM_Panel(benchmark::State& s) { openAndClose(s, panel); }
void BM_TextPrompt(benchmark::State& s) { openAndClose(s, prompt); }
void BM_BottomSheet(benchmark::State& s) { openAndClose(s, bottomSheet); }
void BM_DetailSheet(benchmark::State& s) { openAndClose(s, detailSheet); }
void BM_Calendars(benchmark::State& s) { openAndClose(s, calendars); }

// One iteration is one window going through 300 rounds. The counters are assigned, not summed, so
// further iterations would only overwrite them. Real time is used because waiting in the main loop
// costs hardly any processor time.
BENCHMARK(BM_Alert)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Panel)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextPrompt)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BottomSheet)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetailSheet)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Calendars)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvel
