// One pull of the server's reminders as the end of a sync pass runs it on the UI thread: every
// reminder checked against the user's delivered marks, shown through the notification layer (a
// fake: nothing reaches the desktop) and marked, then the marks and the cursor stored in the
// preference file. The account already holds the marks of an earlier pull of the same size.
// Target: 10,000 reminders in under 200 ms, about ten times 1,000 (linear), one preference write
// per pull.
// Then one unrelated preference change on the UI thread (what a tab click writes), with the marks
// of such a pull stored and after ten hostile pulls of 110 reminders dated 9999 with ids of
// 60 KiB each (6.8 MB a reply): the time the change takes its caller (the writer encodes and
// writes on its own thread) and the size of the file. Target: microseconds and a file of a few
// kilobytes after the hostile pulls, however much the server sent.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/providers/notifications_provider.h"
#include "app/services/preferences/file_preference_store.h"
#include "tests/support/fake_notification_layer.h"

namespace {

using namespace quorvel;

const std::string kUser = "ann@example.com";

// The real preference file, counting the changes that queue a write of it.
class CountingFileStore final : public FilePreferenceStore {
 public:
  using FilePreferenceStore::FilePreferenceStore;
  int writes = 0;

 protected:
  void changed() override {
    ++writes;
    FilePreferenceStore::changed();
  }
};

// Answers every pull with the reply it is given.
class ScriptedPull final : public ReminderNotificationsRepository {
 public:
  Task<ReminderNotificationsPullResult> pullReminders(std::string, std::string,
                                                      std::optional<DateTime>,
                                                      std::string) override {
    co_return reply;
  }
  ReminderNotificationsPullResult reply;
};

class Account {
 public:
  explicit Account(int reminders) {
    char pattern[] = "/tmp/quorvel-pull-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    store = std::make_shared<CountingFileStore>(dir_ / "preferences.json");
    pull = std::make_shared<ScriptedPull>();
    layer = std::make_shared<testing::FakeNotificationLayer>();
    const DateTime now = DateTime::now();
    pull->reply.cursor = now;
    std::vector<std::string> earlier;
    for (int i = 0; i < reminders; ++i) {
      const DateTime due = now.subtract(std::chrono::minutes(i % 600));
      const std::string task = "task-" + std::to_string(i);
      pull->reply.notifications.emplace_back(
          ReminderNotification::buildId(task, ReminderItemType::task, due),
          "Task " + std::to_string(i), "Due now", due);
      earlier.push_back(DeliveredReminderEntry{
          ReminderNotification::buildId("old-" + task, ReminderItemType::task, due), due}
                            .serialize());
    }
    earlierMarks_ = std::move(earlier);

    NotificationsProviderDependencies d;
    d.isSignedIn = [] { return true; };
    d.readAccountEmail = [] { return std::optional<std::string>(kUser); };
    d.readAccessToken = [] { return std::optional<std::string>("tok"); };
    d.layer = layer;
    d.preferences = store;
    d.reminders = pull;
    provider = std::make_unique<NotificationsProvider>(std::move(d));
    blockOn(provider->init());
    blockOn(provider->state().readOrCreateClientId());
  }

  ~Account() {
    provider.reset();
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Back to the marks of the earlier pull, with nothing shown yet.
  void reset() {
    store->setStringList(NotificationStateRepository::deliveredKey(kUser), earlierMarks_);
    store->flush();
    layer->shown.clear();
    store->writes = 0;
  }

  double fileBytes() const {
    store->flush();
    return static_cast<double>(std::filesystem::file_size(store->file()));
  }

  std::shared_ptr<CountingFileStore> store;
  std::shared_ptr<ScriptedPull> pull;
  std::shared_ptr<testing::FakeNotificationLayer> layer;
  std::unique_ptr<NotificationsProvider> provider;

 private:
  std::filesystem::path dir_;
  std::vector<std::string> earlierMarks_;
};

void BM_PullReminders(benchmark::State& state) {
  const int reminders = static_cast<int>(state.range(0));
  Account account(reminders);
  int writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    account.reset();
    state.ResumeTiming();
    blockOn(account.provider->syncRemoteNotifications());
    state.PauseTiming();
    writes = account.store->writes;
    if (account.layer->shown.size() != static_cast<size_t>(reminders)) {
      state.SkipWithError("not every reminder was shown");
    }
    account.store->flush();
    state.ResumeTiming();
  }
  state.counters["writes_per_pull"] = writes;
  state.counters["reminders_per_s"] =
      benchmark::Counter(static_cast<double>(reminders) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PullReminders)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The caller's time of one change of an unrelated setting.
void timeOneWrite(benchmark::State& state, Account& account) {
  state.counters["file_bytes"] = account.fileBytes();
  int64_t i = 0;
  for (auto _ : state) account.store->setInt("bench_last_tab", ++i % 7);
  account.store->flush();
}

void BM_PreferenceWriteWithMarksStored(benchmark::State& state) {
  Account account(static_cast<int>(state.range(0)));
  account.reset();
  state.counters["marks"] = static_cast<double>(
      account.store->getStringList(NotificationStateRepository::deliveredKey(kUser))->size());
  timeOneWrite(state, account);
}
BENCHMARK(BM_PreferenceWriteWithMarksStored)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_PreferenceWriteAfterHostilePulls(benchmark::State& state) {
  Account account(0);
  for (int pull = 0; pull < 10; ++pull) {
    account.pull->reply.notifications.clear();
    for (int i = 0; i < 110; ++i) {
      std::string id = "hostile-" + std::to_string(pull) + "-" + std::to_string(i) + "-";
      id.resize(60 * 1024, 'x');
      account.pull->reply.notifications.emplace_back(std::move(id), "Hostile", "",
                                                     DateTime::utc(9999, 12, 31));
    }
    blockOn(account.provider->syncRemoteNotifications());
    if (account.layer->shown.size() != 110) state.SkipWithError("not every reminder was shown");
    account.layer->shown.clear();
  }
  account.pull->reply.notifications.clear();
  timeOneWrite(state, account);
}
BENCHMARK(BM_PreferenceWriteAfterHostilePulls)->Unit(benchmark::kMicrosecond);

}  // namespace
