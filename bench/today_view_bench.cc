// The Today panel over a long-used account: 10,000 tasks (every fifth dated, from ten days ago to
// four weeks ahead), 2,000 events over eight weeks and 2,000 notes. The week agenda on its own,
// and the panel's first frame.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/providers/events/events_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/overview/day_agenda.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/views/overview/today_view.h"
#include "bench/module_stores_bench_support.h"
#include "bench/ui_bench_support.h"

namespace {

using namespace quorvel;

constexpr int kTasks = 10'000;
constexpr int kEvents = 2'000;
constexpr int kNotes = 2'000;

// Events of one hour, spread over the four weeks before and after today, one in ten all-day.
std::vector<EventItem> eventsAroundToday() {
  const DateTime now = DateTime::now();
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  std::vector<EventItem> events;
  events.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    EventItem event;
    event.id = "event-" + std::to_string(i);
    event.name = "Event number " + std::to_string(i);
    const DateTime day = today.addCalendarDays(i % 56 - 28);
    event.isAllDay = i % 10 == 0;
    event.startAt = event.isAllDay ? day : day.add(std::chrono::hours(8 + i % 10));
    event.endAt =
        event.isAllDay ? day.addCalendarDays(1) : event.startAt.add(std::chrono::hours(1));
    if (i % 4 == 0) event.meetingUrl = "https://meet.example.com/room-" + std::to_string(i);
    events.push_back(std::move(event));
  }
  return events;
}

class TodayStores {
 public:
  TodayStores() : modules_(kTasks, kNotes) {
    registerVurnAdapters(store_);
    store_.init((dir_.path / "vurn").string());
    events_ =
        std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(store_), &preferences_);
    blockOn(events_->init());
    // Straight into the store, then one reload: a holder reload per event would be quadratic.
    for (EventItem& event : eventsAroundToday()) {
      events_->repository().createEvent({.name = event.name,
                                         .startAt = event.startAt,
                                         .endAt = event.endAt,
                                         .isAllDay = event.isAllDay,
                                         .meetingUrl = event.meetingUrl});
    }
    events_->reloadFromRepository();
  }
  TasksProvider& tasks() { return modules_.tasks(); }
  NotesProvider& notes() { return modules_.notes(); }
  EventsProvider& events() { return *events_; }

 private:
  bench_stores::ModuleStores modules_;
  bench_stores::BenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<EventsProvider> events_;
};

TodayStores& sharedStores() {
  static TodayStores stores;
  return stores;
}

void BM_DayAgendaForWeek(benchmark::State& state) {
  TodayStores& stores = sharedStores();
  const auto tasks = stores.tasks().allTasks();
  const auto& events = stores.events().allEvents();
  const DateTime now = DateTime::now();
  size_t entries = 0;
  for (auto _ : state) {
    const auto week = DayAgenda::forWeek(events, now, now, tasks);
    entries = 0;
    for (const AgendaDay& day : week) entries += day.entries.size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["tasks"] = static_cast<double>(tasks.size());
  state.counters["events"] = static_cast<double>(events.size());
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_DayAgendaForWeek)->Unit(benchmark::kMillisecond);

// The panel shown over a page in a new window, from the request to its first painted frame.
double panelFirstFrame(TodayStores& stores, const CatalogHolder& catalog,
                       NavigationProvider& navigation, ui::TodayTab tab) {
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
  std::shared_ptr<ui::DialogHandle<bool>> handle;
  const double seconds = bench_ui::timed([&] {
    handle = ui::TodayView::show(
        anchor, {stores.tasks(), stores.events(), navigation, catalog, &stores.notes()}, tab);
    bench_ui::untilPainted(window);
  });
  handle->close(std::nullopt);
  bench_ui::pump();
  overlay.popRoute();
  bench_ui::pump();
  return seconds;
}

// From the request to the first painted frame of the panel, on each tab; the worst of the runs.
// The process's first panel also loads what every screen shares (theme, icons, fonts), which the
// application has loaded long before it shows the panel: that one is counted on its own.
void BM_TodayPanelFirstFrame(benchmark::State& state) {
  if (!bench_ui::displayReady(state)) return;
  TodayStores& stores = sharedStores();
  CatalogHolder catalog("en");
  NavigationProvider navigation;
  const auto tab = static_cast<ui::TodayTab>(state.range(0));
  static const double processFirst = panelFirstFrame(stores, catalog, navigation, tab);
  double firstFrame = 0;
  for (auto _ : state)
    firstFrame = std::max(firstFrame, panelFirstFrame(stores, catalog, navigation, tab));
  state.counters["first_frame_ms"] = firstFrame * 1000;
  state.counters["process_first_panel_ms"] = processFirst * 1000;
}
BENCHMARK(BM_TodayPanelFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
