// The events holder's span queries on a large calendar: 20,000 events over two years, 2,000 of
// them imported, with all-day, multi-day and season-long events mixed in.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/events/events_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"

namespace {

using namespace quorvel;
using namespace std::chrono_literals;

constexpr int kEvents = 20'000;
constexpr int kImportedEvery = 10;

// Removed last, after the store has let go of its files.
struct BenchDir {
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "events-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~BenchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

class Calendar {
 public:
  Calendar() {
    registerVurnAdapters(store_);
    store_.init(dir_.path.string());
    holder_ =
        std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(store_), &preferences_);
    // Loaded before the events are written: start-up discards imported events of calendars that
    // are not linked here, and this bench links none.
    blockOn(holder_->init());
    EventsRepository* repository = &holder_->repository();
    const DateTime first = DateTime::local(2025, 1, 1);
    for (int i = 0; i < kEvents; ++i) {
      auto event = std::make_shared<EventItem>();
      event->id = "event-" + std::to_string(i);
      event->name = "Event " + std::to_string(i);
      const int day = i % 730;
      const int hour = 6 + i % 14;
      event->startAt = DateTime::local(2025, 1, 1 + day, hour);
      event->endAt = event->startAt.add(std::chrono::hours(1 + i % 3));
      if (i % 10 == 3) {
        event->isAllDay = true;
        event->startAt = DateTime::local(2025, 1, 1 + day);
        event->endAt = DateTime::local(2025, 1, 2 + day + i % 4);
      }
      if (i % 1000 == 7) event->endAt = event->startAt.addCalendarDays(90);
      if (i % kImportedEvery == 0) {
        event->sourceType = kEventSourceCalendar;
        event->sourceProvider = "google:bench";
        event->sourceCalendarId = "primary";
        event->sourceEventId = event->id;
      }
      event->createdAt = event->updatedAt = first;
      repository->updateEvent(event);
    }
    holder_->reloadFromRepository();
    holder_->setSelectedDate(DateTime::local(2025, 6, 10));
  }
  EventsProvider& holder() { return *holder_; }

 private:
  BenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<EventsProvider> holder_;
};

Calendar& calendar() {
  static Calendar instance;
  return instance;
}

// Target: under 2 ms.
void BM_VisibleEventsOfAMonth(benchmark::State& state) {
  EventsProvider& holder = calendar().holder();
  size_t found = 0;
  for (auto _ : state) {
    auto events = holder.eventsInRange(DateTime::local(2025, 6, 1), DateTime::local(2025, 7, 1));
    found = events.size();
    benchmark::DoNotOptimize(events);
  }
  state.counters["events"] = static_cast<double>(found);
}
BENCHMARK(BM_VisibleEventsOfAMonth)->Unit(benchmark::kMicrosecond);

// Target: under 5 ms.
void BM_UpcomingList(benchmark::State& state) {
  EventsProvider& holder = calendar().holder();
  size_t found = 0;
  for (auto _ : state) {
    auto events = holder.upcomingEvents();
    found = events.size();
    benchmark::DoNotOptimize(events);
  }
  state.counters["events"] = static_cast<double>(found);
}
BENCHMARK(BM_UpcomingList)->Unit(benchmark::kMicrosecond);

// A day of the month view, as each cell asks for it.
void BM_EventsOfADay(benchmark::State& state) {
  EventsProvider& holder = calendar().holder();
  for (auto _ : state) {
    benchmark::DoNotOptimize(holder.eventsForDay(DateTime::local(2025, 6, 12)));
  }
}
BENCHMARK(BM_EventsOfADay)->Unit(benchmark::kMicrosecond);

}  // namespace
