/*
 * Checks when takeTodayForNewDay answers true: at most once per local day, and when there is a
 * live event or a live task with a date. Calling start() both asks and records, since a true
 * answer leaves the local date in the preference store under kLastTodayShownDateKey. The tests
 * read that key back beside the answer, and the fake clock carries them over midnight.
 */
#include "app/providers/overview/today_on_start.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/providers/app_settings_provider.h"
#include "app/services/preferences/preference_store.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

// The due date lies about two months before the fake now, so a true answer shows that a past date
// counts as well as one for today.
TaskPtr makeTask(bool dated, bool completed = false, bool deleted = false) {
  auto item = std::make_shared<TaskItem>();
  item->id = "t";
  if (dated) item->dueDate = DateTime::local(2024, 1, 9);
  item->completed = completed;
  if (deleted) item->deletedAt = DateTime::local(2024, 1, 1);
  return item;
}

StoredEvent makeEvent(bool deleted = false) {
  auto item = std::make_shared<EventItem>();
  item->id = "e";
  if (deleted) item->deletedAt = DateTime::local(2024, 1, 1);
  return item;
}

class TodayOnStartTest : public ::testing::Test {
 protected:
  // The zone is set once the test has started: the test environment resets it at each start.
  void SetUp() override {
    // The zone comes first because DateTime::local reads 23:30 in it. In Bucharest that is 21:30
    // UTC on 5 March.
    zone.emplace("Europe/Bucharest");
    time.emplace(DateTime::local(2024, 3, 5, 23, 30).microsecondsSinceEpoch());
    settings->loadSettings();
  }

  // One start of the main view at the fake clock's now.
  bool start(const std::vector<TaskPtr>& tasks, const std::vector<StoredEvent>& events = {}) {
    return takeTodayForNewDay(*settings, tasks, events, DateTime::now());
  }

  std::optional<ZoneGuard> zone;
  std::optional<ScopedFakeTime> time;
  std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
  // Built from preferences, which therefore has to be declared above it.
  std::unique_ptr<AppSettingsProvider> settings = std::make_unique<AppSettingsProvider>(preferences);
};

TEST_F(TodayOnStartTest, OpensOnlyWhenSomethingIsDatedOrScheduled) {
  struct Case {
    const char* what;
    std::vector<TaskPtr> tasks;
    std::vector<StoredEvent> events;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}, false},
      {"an undated task", {makeTask(false)}, {}, false},
      {"a deleted dated task", {makeTask(true, false, true)}, {}, false},
      {"a deleted event", {}, {makeEvent(true)}, false},
      {"a dated completed task", {makeTask(true, true)}, {}, true},
      {"a dated open task", {makeTask(false), makeTask(true)}, {}, true},
      {"an event", {makeTask(false)}, {makeEvent()}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs an unmarked day: the key left by an earlier row is removed, and a new
    // provider loads from the store so that nothing held by the old one carries over.
    preferences->remove(std::string(kLastTodayShownDateKey));
    settings = std::make_unique<AppSettingsProvider>(preferences);
    settings->loadSettings();
    EXPECT_EQ(start(c.tasks, c.events), c.opens);
    // Nothing to show leaves the day unmarked, so a later start of the day asks again.
    EXPECT_EQ(preferences->getString(kLastTodayShownDateKey),
              c.opens ? std::optional<std::string>("2024-03-05") : std::nullopt);
  }
}

TEST_F(TodayOnStartTest, OncePerLocalDayAndNeverWhenTurnedOff) {
  const std::vector<TaskPtr> dated = {makeTask(true, true)};
  EXPECT_TRUE(start(dated));
  EXPECT_FALSE(start(dated)) << "the same day twice";
  // Half an hour later it is the next local day (UTC is still on the 5th).
  time->advance(std::chrono::minutes(45));
  // The clock now reads 00:15 on 6 March in Bucharest but 22:15 UTC on the 5th, so a day taken
  // from UTC would answer false here.
  EXPECT_TRUE(start(dated));
  EXPECT_EQ(preferences->getString(kLastTodayShownDateKey), "2024-03-06");

  time->advance(std::chrono::hours(24));
  preferences->setBool(std::string(kShowTodayOnFirstRunKey), false);
  // The flag was written straight to the store, so the provider has to load again to see it. By
  // now it is 7 March, a new day with a dated task, which leaves the setting as the reason for the
  // false answer and the unchanged mark.
  settings->loadSettings();
  EXPECT_FALSE(start(dated));
  EXPECT_EQ(preferences->getString(kLastTodayShownDateKey), "2024-03-06");
}

}  // namespace
}  // namespace quorvel::testing
