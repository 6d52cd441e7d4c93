// Drawing the dense events views: one frame of the month grid and of the week's hour grid.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/events/events_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/views/events/month_view.h"
#include "app/ui/views/events/timeline_view.h"
#include "app/vurn/vurn_impl.h"

namespace {

using namespace quorvel;

// Removed last, after the store has let go of its files.
struct BenchDir {
  BenchDir() {
    // mkdtemp overwrites the six X's in this buffer with the name it picks, so the pattern must be
    // a writable string and is copied to `path` only after the call has succeeded.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "events-view-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~BenchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Handles the events already queued and returns when none is left; passing false keeps the
// iteration from blocking.
void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(false);
}

// GTK is initialised once per process, by the first benchmark that asks, and later ones reuse the
// result. On false the benchmark is already marked as skipped, and the caller must return before
// creating any widget.
bool displayReady(benchmark::State& state) {
  static bool ready = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // gtk_init_check sets up only the C library; gtkmm's own type wrappers must be registered
    // before its widgets are used.
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  if (!ready) state.SkipWithError("no display");
  return ready;
}

// `count` events of one to three hours spread over the days from `first`, one in ten all-day.
class Calendar {
 public:
  Calendar(int count, int days, DateTime first) {
    registerVurnAdapters(store_);
    store_.init(dir_.path.string());
    events_ =
        std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(store_), &preferences_);
    blockOn(events_->init());
    for (int i = 0; i < count; ++i) {
      // The days are dealt out in turn: 2,000 events over 31 days put 65 on each of the first 16
      // days and 64 on the rest.
      const int day = i % days;
      const DateTime start =
          DateTime::local(first.year(), first.month(), first.day() + day, 6 + i % 14, (i * 7) % 60);
      NewEvent event{.name = "Event " + std::to_string(i),
                     .summary = i % 3 == 0 ? "Agenda and notes for the meeting" : "",
                     .startAt = start,
                     .endAt = start.add(std::chrono::minutes(45 + (i % 3) * 60)),
                     .isAllDay = i % 10 == 3};
      if (event.isAllDay) {
        event.startAt = DateTime::local(start.year(), start.month(), start.day());
        event.endAt = DateTime::local(start.year(), start.month(), start.day() + 1);
      }
      events_->createEvent(event);
    }
    events_->setSelectedDate(first);
  }
  EventsProvider& events() { return *events_; }

 private:
  // Members are destroyed in reverse order: the provider first, as it was given the address of
  // `preferences_` and a repository over `store_`, and the folder last.
  BenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<EventsProvider> events_;
};

template <typename Widget>
void drawFrames(benchmark::State& state, Widget& widget, Gtk::Widget& drawn) {
  Gtk::OffscreenWindow window;
  // An offscreen window takes its child's request.
  widget.set_size_request(1400, 900);
  window.add(widget);
  window.show_all();
  // The layout has to settle first, because the surface below takes its size from the allocation
  // of `drawn`.
  pump();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, drawn.get_allocated_width(),
                                             drawn.get_allocated_height());
  for (auto _ : state) {
    // A new context for each frame, so no clip or transform carries over, while the surface is
    // reused and its allocation stays untimed.
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(drawn.gobj(), cr->cobj());
    surface->flush();
  }
  // The widget belongs to the caller and outlives this window, so it is taken out before the
  // window is destroyed.
  window.remove();
}

void BM_MonthFrame2000Events(benchmark::State& state) {
  if (!displayReady(state)) return;
  Calendar calendar(2000, 31, DateTime::local(2025, 3, 1));
  CatalogHolder catalog("en");
  ui::MonthView view(ui::EventsViewContext{calendar.events(), catalog, {}, {}});
  drawFrames(state, view, view.grid());
  state.counters["chips"] = static_cast<double>(view.grid().chips().size());
  state.counters["height"] = view.grid().get_allocated_height();
}
BENCHMARK(BM_MonthFrame2000Events)->Unit(benchmark::kMillisecond);

void BM_WeekFrame500Events(benchmark::State& state) {
  if (!displayReady(state)) return;
  // Monday to Sunday, with 71 or 72 events a day.
  Calendar calendar(500, 7, DateTime::local(2025, 3, 3));
  calendar.events().setViewMode(EventViewMode::week);
  CatalogHolder catalog("en");
  ui::TimelineView view(ui::EventsViewContext{calendar.events(), catalog, {}, {}},
                        EventViewMode::week);
  view.scroll()->set_value(300);
  drawFrames(state, view, view.canvas());
}
BENCHMARK(BM_WeekFrame500Events)->Unit(benchmark::kMillisecond);

}  // namespace
