/*
 * Checks the part of EventsProvider that works on local data: range queries, period steps, the
 * saved view mode, filters, deletion and the full wipe. The fixture opens a store in a temp
 * directory and fixes the clock, but leaves init() to each test, so a time zone or a saved
 * preference can be put in place first. Events go in through the holder and are read back through
 * its queries. A listener counts notifications, and the tests compare differences in that count to
 * tell a real change from a call without effect.
 */
#include "app/providers/events/events_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/projects_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing::events_provider_test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<std::string> namesOf(const std::vector<StoredEvent>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) names.push_back(event->name);
  return names;
}

class EventsProviderTest : public MainLoopTest {
 protected:
  void SetUp() override {
    registerVurnAdapters(store_);
    store_.init((dir_ / "vurn").string());
    projects_.init();
    // Added before init(), so loading may count as well; tests therefore note the value first and
    // check what was added to it.
    holder_.addListener([this] { ++notified_; });
  }

  StoredEvent add(const std::string& name, DateTime start, DateTime end, bool allDay = false,
                  std::vector<std::string> tags = {}) {
    return holder_.createEvent({.name = name,
                                .startAt = start,
                                .endAt = end,
                                .isAllDay = allDay,
                                .tagIds = std::move(tags)});
  }

  ScopedFakeTime time_{1'711'533'600'000'000};  // 2024-03-27T10:00Z
  TempDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  ProjectsProvider projects_{std::make_unique<ProjectsRepository>(store_)};
  // Declared after projects_ and so destroyed before it, which matters once a test has bound the
  // holder to that provider.
  EventsProvider holder_{std::make_unique<EventsRepository>(store_), &preferences_};
  int notified_ = 0;
};

TEST_F(EventsProviderTest, DayWeekAndMonthQueriesFindOverlappingAndMultiDayEvents) {
  ZoneGuard zone("Europe/Berlin");  // summer time starts on 31 March 2024
  awaitTask(holder_.init());
  // Builds local times, so hour 0 is midnight in Berlin both before and after the clock change.
  auto at = [](int month, int day, int hour = 0) {
    return DateTime::local(2024, month, day, hour);
  };
  add("long", at(1, 1), at(12, 31));
  add("span", at(3, 25), at(4, 3), true);
  // Ends exactly where Wednesday begins. Ends are exclusive, so it belongs to the week but not to
  // Wednesday.
  add("endsAtMidnight", at(3, 26, 20), at(3, 27));
  add("morning", at(3, 27, 9), at(3, 27, 10));
  add("overnight", at(3, 27, 22), at(3, 28, 2));
  add("allDay", at(3, 28), at(3, 29), true);
  add("dst", at(3, 31), at(4, 1), true);
  // Starts and ends at the same instant. It is found when that instant lies inside a range, as in
  // April, but not when the range begins there, as on 2 April itself.
  add("zero", at(4, 2), at(4, 2));

  struct Case {
    const char* what;
    std::vector<StoredEvent> found;
    std::vector<std::string> expected;
  };
  const auto [weekStart, weekEnd] = EventsProvider::weekContaining(at(3, 27, 15));
  EXPECT_EQ(weekStart, at(3, 25));
  // Monday to Monday, end exclusive. This week has only 167 hours, so adding 7 times 24 hours to
  // 25 March would land on 1 April at 01:00 instead of midnight.
  EXPECT_EQ(weekEnd, at(4, 1));
  // All queries run while this array is built, before the loop. Day queries put all-day events
  // first and then sort by start, so "span" precedes "long"; range queries sort by start alone, so
  // "long" leads.
  const Case cases[] = {
      {"Wednesday", holder_.eventsForDay(at(3, 27, 12)), {"span", "long", "morning", "overnight"}},
      {"Thursday", holder_.eventsForDay(at(3, 28)), {"span", "allDay", "long", "overnight"}},
      {"the 23-hour Sunday", holder_.eventsForDay(at(3, 31, 5)), {"span", "dst", "long"}},
      {"a day with an empty event", holder_.eventsForDay(at(4, 2)), {"span", "long"}},
      {"the week",
       holder_.eventsInRange(weekStart, weekEnd),
       {"long", "span", "endsAtMidnight", "morning", "overnight", "allDay", "dst"}},
      {"April", holder_.eventsInRange(at(4, 1), at(5, 1)), {"long", "span", "zero"}},
      {"a year and more",
       holder_.eventsInRange(at(1, 1), DateTime::local(2025, 6, 1)),
       {"long", "span", "endsAtMidnight", "morning", "overnight", "allDay", "dst", "zero"}},
      {"an empty span", holder_.eventsInRange(at(3, 27), at(3, 27)), {}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(namesOf(c.found), ElementsAreArray(c.expected)) << c.what;
  }
  // Upcoming counts from the active date and keeps what started before it; an empty event at
  // its very start touches none of it.
  holder_.setSelectedDate(at(4, 2, 18));
  EXPECT_THAT(namesOf(holder_.upcomingEvents()), ElementsAre("long", "span"));
}

TEST_F(EventsProviderTest, PeriodStepsFollowTheCalendar) {
  ZoneGuard zone("Europe/Berlin");
  awaitTask(holder_.init());
  struct Case {
    EventViewMode mode;
    DateTime from;
    DateTime next;
    DateTime previous;
  };
  // Month steps land on the first, so 31 January cannot spill over a short February. A year from
  // 29 February gives 1 March, as 2025 and 2023 have no such day. Day and week steps keep local
  // midnight across the clock change. The upcoming grid moves 30 days: 15 March to 14 April, or
  // back to 14 February in a leap year.
  const Case cases[] = {
      {EventViewMode::month, DateTime::local(2024, 1, 31), DateTime::local(2024, 2, 1),
       DateTime::local(2023, 12, 1)},
      {EventViewMode::year, DateTime::local(2024, 2, 29), DateTime::local(2025, 3, 1),
       DateTime::local(2023, 3, 1)},
      {EventViewMode::day, DateTime::local(2024, 3, 31), DateTime::local(2024, 4, 1),
       DateTime::local(2024, 3, 30)},
      {EventViewMode::week, DateTime::local(2024, 3, 28), DateTime::local(2024, 4, 4),
       DateTime::local(2024, 3, 21)},
      {EventViewMode::upcomingGrid, DateTime::local(2024, 3, 15), DateTime::local(2024, 4, 14),
       DateTime::local(2024, 2, 14)},
  };
  for (const Case& c : cases) {
    holder_.setViewMode(c.mode);
    holder_.setSelectedDate(c.from);
    holder_.nextPeriod();
    EXPECT_EQ(holder_.selectedDate(), c.next) << name(c.mode);
    // Set again because nextPeriod() has moved the date; both directions must start from the same
    // day.
    holder_.setSelectedDate(c.from);
    holder_.previousPeriod();
    EXPECT_EQ(holder_.selectedDate(), c.previous) << name(c.mode);
  }

  // A quick range steps from today, whatever date is selected.
  holder_.setSelectedDate(DateTime::local(2020, 1, 1));
  holder_.showTodayShortcut();
  EXPECT_EQ(holder_.viewMode(), EventViewMode::day);
  // Today is 27 March 2024 on the fake clock, so the step gives 28 March and not 2 January 2020.
  // Stepping also ends the quick range.
  holder_.nextPeriod();
  EXPECT_EQ(holder_.selectedDate(), DateTime::local(2024, 3, 28));
  EXPECT_EQ(holder_.quickRange(), EventsQuickRange::none);
}

TEST_F(EventsProviderTest, ViewModeIsSavedRestoredAndWinsOverTheDefault) {
  preferences_.setString(kEventsViewModeKey, "Week");  // not the exact name
  awaitTask(holder_.init());
  EXPECT_EQ(holder_.viewMode(), EventViewMode::month);
  // The unreadable saved value counts as no choice, so the default applies. It is not written
  // back, which is why the preference still reads "Week".
  holder_.applyDefaultView(EventsDefaultView::week);
  EXPECT_EQ(holder_.viewMode(), EventViewMode::week);
  EXPECT_EQ(preferences_.getString(kEventsViewModeKey), "Week");

  const int before = notified_;
  holder_.setViewMode(EventViewMode::year);
  holder_.setViewMode(EventViewMode::year);
  EXPECT_EQ(notified_, before + 1);
  EXPECT_EQ(preferences_.getString(kEventsViewModeKey), "year");
  // Setting a mode explicitly counts as a choice, and from then on the default is ignored.
  holder_.applyDefaultView(EventsDefaultView::day);
  EXPECT_EQ(holder_.viewMode(), EventViewMode::year);
  holder_.showThisWeekShortcut();
  holder_.setViewMode(EventViewMode::week);  // same mode, but clears the quick range
  EXPECT_EQ(holder_.quickRange(), EventsQuickRange::none);
  // One notification for the year, one for the shortcut and one for clearing its range; the
  // repeated year and the ignored default add none.
  EXPECT_EQ(notified_, before + 3);

  EventsProvider restarted(std::make_unique<EventsRepository>(store_), &preferences_);
  awaitTask(restarted.init());
  EXPECT_EQ(restarted.viewMode(), EventViewMode::week);
  restarted.applyDefaultView(EventsDefaultView::month);
  EXPECT_EQ(restarted.viewMode(), EventViewMode::week);
  // The second argument forces the default over a saved choice.
  restarted.applyDefaultView(EventsDefaultView::month, true);
  EXPECT_EQ(restarted.viewMode(), EventViewMode::month);
}

TEST_F(EventsProviderTest, AProjectWinsOverTheTagFilter) {
  awaitTask(holder_.init());
  holder_.bindProjectsProvider(&projects_);
  auto project = projects_.createProject("Garden");
  const DateTime at = DateTime::local(2024, 3, 27, 9);
  auto tag = holder_.createTag(1, "t");
  add("tagged", at, at.add(1h), false, {tag->id});
  add("other", at, at.add(1h), false, {"u"});
  projects_.selectProject(project->id);
  // add() passes no project, so the id has to come from the project currently selected in the
  // bound provider.
  auto inProject = add("inProject", at, at.add(1h));
  EXPECT_EQ(inProject->projectId, project->id);
  EXPECT_THAT(namesOf(holder_.events()), ElementsAre("inProject"));

  // Project and tag filter exclude each other: choosing tags clears the selection in projects_
  // itself, not just in the holder.
  holder_.selectTagFilter({tag->id});
  EXPECT_FALSE(projects_.selectedProjectId());
  EXPECT_THAT(namesOf(holder_.events()), ElementsAre("tagged"));

  // Deleting a filtered tag keeps the filter; the event loses the tag and drops out.
  holder_.deleteTag(tag->id);
  EXPECT_THAT(holder_.tagFilter(), ElementsAre(tag->id));
  EXPECT_THAT(holder_.events(), IsEmpty());
  holder_.clearTagFilter();
  // With neither filter nor project left, all three events show, including the one that belongs to
  // the project.
  EXPECT_EQ(holder_.events().size(), 3u);
}

TEST_F(EventsProviderTest, DeletingAnUnknownOrDeletedEventDoesNothing) {
  awaitTask(holder_.init());
  const DateTime at = DateTime::local(2024, 3, 27, 9);
  auto event = add("e", at, at.add(1h));
  std::vector<RecordChanges> changes;
  // Registered after the event was added, so the single entry expected below is the first deletion
  // alone.
  holder_.addRecordListener([&](const RecordChanges& c) { changes.push_back(c); });
  holder_.deleteEvent(event->id);
  const int before = notified_;
  holder_.deleteEvent(event->id);
  holder_.deleteEvent("unknown");
  EXPECT_EQ(notified_, before);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_THAT(changes[0].removed, ElementsAre(event->id));
}

TEST_F(EventsProviderTest, TheWipeEmptiesEverythingAndASeedLoadsAgain) {
  awaitTask(holder_.init());
  const DateTime at = DateTime::local(2024, 3, 27, 9);
  add("mine", at, at.add(1h), false, {"t"});
  holder_.createTag(1, "t");
  holder_.selectTagFilter({"t"});
  holder_.setViewMode(EventViewMode::upcomingCards);
  holder_.setSelectedDate(DateTime::local(2025, 1, 1));
  EXPECT_TRUE(holder_.hasMeaningfulLocalData());

  awaitTask(holder_.clearLocalData());
  EXPECT_THAT(holder_.allEvents(), IsEmpty());
  EXPECT_THAT(holder_.tags(), IsEmpty());
  EXPECT_THAT(holder_.tagFilter(), IsEmpty());
  EXPECT_EQ(holder_.viewMode(), EventViewMode::month);
  // Back to today. No zone is set here, but 10:00Z falls on 27 March anywhere from UTC-10 to
  // UTC+13.
  EXPECT_EQ(holder_.selectedDate(), DateTime::local(2024, 3, 27));
  EXPECT_FALSE(holder_.hasMeaningfulLocalData());
  EXPECT_TRUE(holder_.repository().getAllEvents().empty());

  // The sign-in seeding fills the boxes and loads the holder again.
  holder_.repository().createEvent({.name = "seeded", .startAt = at, .endAt = at.add(1h)});
  awaitTask(holder_.initLocalData({}));
  EXPECT_THAT(namesOf(holder_.events()), ElementsAre("seeded"));
  // Asks for the day as well as the list, since both ways of finding an event have to work after
  // the reload.
  EXPECT_THAT(namesOf(holder_.eventsForDay(at)), ElementsAre("seeded"));
  EXPECT_EQ(holder_.resolvedColorKeyForEvent(*holder_.events()[0]), 4);
}

}  // namespace
}  // namespace quorvel::testing::events_provider_test
