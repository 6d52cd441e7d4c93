// The reminder schedule of a busy account: 10,000 open tasks with two reminders each (a quarter
// of them daily, so their past times roll forward) and 2,000 events with two reminder minutes,
// rebuilt as the end of each sync pass rebuilds it: collected and armed on the UI loop.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/providers/local_reminders.h"
#include "app/providers/notifications_provider.h"

namespace {

using namespace quorvel;
using namespace std::chrono_literals;

constexpr int kTasks = 10'000;
constexpr int kEvents = 2'000;

// Nothing reaches the desktop: the rebuild arms timers and shows nothing.
class SilentLayer final : public NotificationLayer {
 public:
  Task<void> initialize(ResponseCallback) override { co_return; }
  Task<void> show(int32_t, std::string, std::optional<std::string>, std::string) override {
    co_return;
  }
};

struct Account {
  Account() {
    const DateTime now = DateTime::now();
    for (int i = 0; i < kTasks; ++i) {
      auto task = std::make_shared<TaskItem>();
      task->id = "task-" + std::to_string(i);
      task->text = "Task " + std::to_string(i);
      task->repeat = i % 4 == 0 ? TaskRepeatInterval::daily : TaskRepeatInterval::none;
      const auto offset = std::chrono::minutes(i % 4 == 0 ? -(i % 5000) : 30 + i);
      task->notifications = {now.add(offset), now.add(offset + 15min)};
      tasks.push_back(task);
    }
    for (int i = 0; i < kEvents; ++i) {
      auto event = std::make_shared<EventItem>();
      event->id = "event-" + std::to_string(i);
      event->name = "Event " + std::to_string(i);
      event->startAt = now.add(std::chrono::hours(1 + i));
      event->reminderMinutes = {10, 60};
      events.push_back(event);
    }
    NotificationsProviderDependencies d;
    d.isSignedIn = [] { return true; };
    d.readAccountEmail = [] { return std::optional<std::string>("ann@example.com"); };
    d.readAllTasks = [this] { return tasks; };
    d.readAllEvents = [this] { return events; };
    d.layer = std::make_shared<SilentLayer>();
    d.preferences = std::make_shared<MemoryPreferenceStore>();
    provider = std::make_unique<NotificationsProvider>(std::move(d));
    blockOn(provider->init());
  }

  std::vector<TaskPtr> tasks;
  std::vector<StoredEvent> events;
  std::unique_ptr<NotificationsProvider> provider;
};

// Target: under 20 ms.
void BM_RebuildReminders(benchmark::State& state) {
  static Account account;
  for (auto _ : state) blockOn(account.provider->rebuildLocalTaskReminders());
  state.counters["timers"] =
      static_cast<double>(account.provider->service().localReminderTimerCount());
}
BENCHMARK(BM_RebuildReminders)->Unit(benchmark::kMillisecond);

// The collecting part of the rebuild alone; the rest is arming the timers.
void BM_CollectReminders(benchmark::State& state) {
  static Account account;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        local_reminders::collect(account.tasks, {}, account.events, DateTime::now()));
  }
}
BENCHMARK(BM_CollectReminders)->Unit(benchmark::kMillisecond);

}  // namespace
