/*
 * Checks how DayAgenda picks, describes and orders the tasks and events of a day or a week. Each
 * test builds items in Berlin time, passes them in with an explicit current time, and compares the
 * returned entries by id, order or field. forDay is covered first through tables of edge cases,
 * and forWeek is then held to the same results day by day. The check for joinable meeting
 * addresses needs neither zone nor clock and stands apart from the fixture.
 */
#include "app/providers/overview/day_agenda.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Tasks = std::vector<std::shared_ptr<const TaskItem>>;
using Events = std::vector<std::shared_ptr<const EventItem>>;

// The id doubles as the title, so the sorting tests can state title order through ids alone.
// Deletion is a timestamp on the item, and its date plays no part in these tests.
std::shared_ptr<const TaskItem> task(std::string id, std::optional<DateTime> due,
                                     bool completed = false, bool deleted = false) {
  auto made = std::make_shared<TaskItem>();
  made->id = id;
  // The id was copied on the line above, so it can be moved from here.
  made->text = std::move(id);
  made->dueDate = due;
  made->completed = completed;
  if (deleted) made->deletedAt = DateTime::local(2026, 1, 1);
  return made;
}

// Works like task(), with the id as the name. An empty url stands for an event without a meeting
// address.
std::shared_ptr<const EventItem> event(std::string id, DateTime start, DateTime end,
                                       bool allDay = false, std::string url = {},
                                       bool deleted = false) {
  auto made = std::make_shared<EventItem>();
  made->id = id;
  made->name = std::move(id);
  made->startAt = start;
  made->endAt = end;
  made->isAllDay = allDay;
  made->meetingUrl = std::move(url);
  if (deleted) made->deletedAt = DateTime::local(2026, 1, 1);
  return made;
}

// Keeps the order of the entries, so comparing the result with ElementsAre also checks the
// sorting.
std::vector<std::string> ids(const std::vector<AgendaEntry>& entries) {
  std::vector<std::string> out;
  for (const AgendaEntry& entry : entries) out.push_back(entry.itemId);
  return out;
}

// Returns a pointer into the given vector, or null when the id is absent. Callers keep the vector
// in a local for as long as they use the pointer.
const AgendaEntry* find(const std::vector<AgendaEntry>& entries, const std::string& id) {
  for (const AgendaEntry& entry : entries) {
    if (entry.itemId == id) return &entry;
  }
  return nullptr;
}

class DayAgendaTest : public ::testing::Test {
 protected:
  // Must come before the dates below: DateTime::local reads the zone in force when they are built.
  ZoneGuard zone_{"Europe/Berlin"};
  // Tuesday 10 March 2026, 10:00.
  const DateTime now_ = DateTime::local(2026, 3, 10, 10);
  // Noon rather than midnight, so passing it as the day also shows that the time within the day
  // does not matter.
  const DateTime tomorrow_ = DateTime::local(2026, 3, 11, 12);
};

TEST_F(DayAgendaTest, WhichTasksATodayListsAndHow) {
  // The defaults describe a plain entry, with no time of day and not overdue, so a row states only
  // what differs.
  struct Case {
    const char* name;
    std::shared_ptr<const TaskItem> item;
    bool listed;
    std::optional<DateTime> time = std::nullopt;
    bool overdue = false;
  };
  // A due time counts as a time of day from the first full minute on: 00:00:30 gives none, while
  // 09:00:30 does and keeps its seconds. A date-only task becomes overdue at the next midnight, a
  // timed one once its moment has passed, so at 10:00 the 09:00:30 task is overdue and the 11:30
  // one is not. A completed task is listed only on its own day.
  const std::vector<Case> cases = {
      {"00:00 is date-only and not overdue before the next midnight",
       task("midnight", DateTime::local(2026, 3, 10)), true},
      {"00:00:30 has no time of day", task("half-minute", DateTime::local(2026, 3, 10, 0, 0, 30)),
       true},
      {"09:00:30 has a time of day and has passed",
       task("nine", DateTime::local(2026, 3, 10, 9, 0, 30)), true,
       DateTime::local(2026, 3, 10, 9, 0, 30), true},
      {"later today keeps its time", task("later", DateTime::local(2026, 3, 10, 11, 30)), true,
       DateTime::local(2026, 3, 10, 11, 30)},
      {"the last minute of the day", task("late", DateTime::local(2026, 3, 10, 23, 59)), true,
       DateTime::local(2026, 3, 10, 23, 59)},
      {"open since yesterday is overdue today", task("yesterday", DateTime::local(2026, 3, 9)),
       true, std::nullopt, true},
      {"overdue since last month", task("old", DateTime::local(2026, 2, 3, 8, 15)), true,
       DateTime::local(2026, 2, 3, 8, 15), true},
      {"done yesterday is not carried over",
       task("done-yesterday", DateTime::local(2026, 3, 9), true), false},
      {"done today is listed, not overdue",
       task("done-today", DateTime::local(2026, 3, 10, 8), true), true,
       DateTime::local(2026, 3, 10, 8)},
      {"tomorrow's midnight belongs to tomorrow", task("tomorrow", DateTime::local(2026, 3, 11)),
       false},
      {"undated", task("undated", std::nullopt), false},
      {"deleted", task("deleted", DateTime::local(2026, 3, 10, 12), false, true), false},
      {"deleted and overdue", task("deleted-old", DateTime::local(2026, 3, 1), false, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each item is passed in alone, so one row cannot affect the result of another.
    const auto entries = DayAgenda::forDay(now_, {}, now_, {c.item});
    const AgendaEntry* entry = find(entries, c.item->id);
    ASSERT_EQ(entry != nullptr, c.listed);
    // For a row that expects no entry the check above has passed with a null pointer, so there are
    // no fields to compare.
    if (!entry) continue;
    EXPECT_EQ(entry->module, AppModule::tasks);
    EXPECT_EQ(entry->time, c.time);
    EXPECT_EQ(entry->overdue, c.overdue);
    EXPECT_EQ(entry->completed, c.item->completed);
    EXPECT_EQ(entry->summary, std::nullopt);
    EXPECT_EQ(entry->meetingUrl, std::nullopt);
  }
}

TEST_F(DayAgendaTest, OverdueTasksStayOnTodayAlone) {
  const Tasks tasks = {task("yesterday", DateTime::local(2026, 3, 9))};
  // Another day, even with the overdue ones asked for, and today without them.
  EXPECT_THAT(DayAgenda::forDay(tomorrow_, {}, now_, tasks), IsEmpty());
  // The last argument switches off carrying overdue tasks over to today. Tasks due on the day
  // itself do not depend on it.
  EXPECT_THAT(DayAgenda::forDay(now_, {}, now_, tasks, false), IsEmpty());
  // Yesterday itself still lists it, overdue.
  const auto yesterday = DayAgenda::forDay(DateTime::local(2026, 3, 9, 18), {}, now_, tasks);
  ASSERT_EQ(yesterday.size(), 1u);
  EXPECT_TRUE(yesterday[0].overdue);
}

// A day covers its own midnight up to but not including the next one. An event that ends at 00:00
// on the 10th is therefore not on the 10th, and one that starts at 00:00 on the 11th is only on
// the 11th.
TEST_F(DayAgendaTest, WhichEventsADayLists) {
  const DateTime day = DateTime::local(2026, 3, 10);
  const DateTime next = DateTime::local(2026, 3, 11);
  struct Case {
    const char* name;
    std::shared_ptr<const EventItem> item;
    bool today;
    bool tomorrow;
    std::optional<DateTime> time = std::nullopt;
  };
  // The time shown is the event's own start, even on a later day: the one from 22:00 to 02:00
  // reads 22:00 on the 11th as well. In the UTC row, Berlin is one hour ahead, so the event runs
  // from 00:30 to 01:30 on the 11th, and its UTC date adds the 10th.
  const std::vector<Case> cases = {
      {"ends exactly at the day start", event("ends-at-start", day.addCalendarDays(-1), day), false,
       false},
      {"starts exactly at the next day start",
       event("starts-at-next", next, DateTime::local(2026, 3, 11, 1)), false, true, next},
      {"22:00 to 02:00 is on both days at 22:00",
       event("night", DateTime::local(2026, 3, 10, 22), DateTime::local(2026, 3, 11, 2)), true,
       true, DateTime::local(2026, 3, 10, 22)},
      {"all day has no time", event("all-day", day, next, true), true, false},
      {"deleted",
       event("deleted", DateTime::local(2026, 3, 10, 9), DateTime::local(2026, 3, 10, 10), false,
             {}, true),
       false, false},
      // 23:30 UTC on the 10th is half past midnight on the 11th here: its own date counts too.
      {"a start held in UTC counts by its own date",
       event("utc", DateTime::utc(2026, 3, 10, 23, 30), DateTime::utc(2026, 3, 11, 0, 30)), true,
       true, DateTime::utc(2026, 3, 10, 23, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto today = DayAgenda::forDay(now_, {c.item}, now_, {});
    const auto tomorrow = DayAgenda::forDay(tomorrow_, {c.item}, now_, {});
    EXPECT_EQ(find(today, c.item->id) != nullptr, c.today);
    EXPECT_EQ(find(tomorrow, c.item->id) != nullptr, c.tomorrow);
    // Both lists are held to the same expected time, since an entry does not change with the day
    // that is asked for.
    for (const auto* list : {&today, &tomorrow}) {
      if (const AgendaEntry* entry = find(*list, c.item->id)) {
        EXPECT_EQ(entry->module, AppModule::events);
        EXPECT_EQ(entry->time, c.time);
        EXPECT_FALSE(entry->overdue);
        EXPECT_FALSE(entry->completed);
      }
    }
  }
}

TEST_F(DayAgendaTest, EventTextsAreNoneWhenEmpty) {
  // The helper returns a pointer to const, so the event is copied to get one whose summary can be
  // set.
  auto withTexts = std::make_shared<EventItem>(*event("call", DateTime::local(2026, 3, 10, 14),
                                                      DateTime::local(2026, 3, 10, 15), false,
                                                      "https://meet.example.com/abc"));
  withTexts->summary = "Quarterly numbers";
  const auto bare =
      event("bare", DateTime::local(2026, 3, 10, 16), DateTime::local(2026, 3, 10, 17));
  const auto entries = DayAgenda::forDay(now_, {withTexts, bare}, now_, {});
  // The two start at 14:00 and 16:00, which fixes the indexes used below.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].summary, "Quarterly numbers");
  EXPECT_EQ(entries[0].meetingUrl, "https://meet.example.com/abc");
  EXPECT_EQ(entries[1].summary, std::nullopt);
  EXPECT_EQ(entries[1].meetingUrl, std::nullopt);
}

// Tasks and events are sorted as one list. Within the overdue, open and completed groups, timed
// entries come first by time, then untimed ones by title. So the 08:00 task goes before the
// untimed one from the 8th, and the one done at 07:00 still follows all open entries. Comparing
// without lower-casing would put Alpha and Zulu before "all day".
TEST_F(DayAgendaTest, SortsOverdueThenOpenThenTimedThenByLowerCasedTitle) {
  const Tasks tasks = {
      task("done early", DateTime::local(2026, 3, 10, 7), true),
      task("beta", DateTime::local(2026, 3, 10)),
      task("at eleven", DateTime::local(2026, 3, 10, 11)),
      task("overdue untimed", DateTime::local(2026, 3, 8)),
      task("Alpha", DateTime::local(2026, 3, 10)),
      task("overdue at eight", DateTime::local(2026, 3, 10, 8)),
      task("done untimed", DateTime::local(2026, 3, 10), true),
      task("Zulu", DateTime::local(2026, 3, 10)),
  };
  const Events events = {
      event("all day", DateTime::local(2026, 3, 10), DateTime::local(2026, 3, 11), true),
      event("lunch", DateTime::local(2026, 3, 10, 12), DateTime::local(2026, 3, 10, 13)),
  };
  EXPECT_THAT(ids(DayAgenda::forDay(now_, events, now_, tasks)),
              ElementsAre("overdue at eight", "overdue untimed", "at eleven", "lunch", "all day",
                          "Alpha", "beta", "Zulu", "done early", "done untimed"));
}

// Stepping by 24 hours would go wrong here: from midnight on the 29th it lands at 01:00 on the
// 30th. Days have to advance by the calendar, and the start at 15:45 has to be cut back to its own
// midnight.
TEST_F(DayAgendaTest, AWeekIsSevenLocalMidnightsAcrossADaylightSavingChange) {
  // Summer time begins here on Sunday 29 March 2026: that day has 23 hours.
  const DateTime start = DateTime::local(2026, 3, 26, 15, 45);
  const DateTime now = DateTime::local(2026, 3, 26, 16);
  const Tasks tasks = {task("overdue", DateTime::local(2026, 3, 20)),
                       task("after the change", DateTime::local(2026, 3, 30, 9))};
  const Events events = {
      event("sunday", DateTime::local(2026, 3, 29, 10), DateTime::local(2026, 3, 29, 11))};
  const auto week = DayAgenda::forWeek(events, start, now, tasks);
  ASSERT_EQ(week.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const DateTimeFields f = week[i].day.fields();
    // For the last day this asks for 32 March, which rolls over to 1 April. The line below does
    // the same by hand: 32 - 31 = 1.
    EXPECT_EQ(week[i].day, DateTime::local(2026, 3, 26 + i));
    EXPECT_EQ(f.day, 26 + i > 31 ? 26 + i - 31 : 26 + i);
    EXPECT_EQ(f.hour, 0);
  }
  // The first day is today, so it carries the task left from the 20th. None of the other days
  // repeats it.
  EXPECT_THAT(ids(week[0].entries), ElementsAre("overdue"));
  EXPECT_THAT(ids(week[3].entries), ElementsAre("sunday"));
  EXPECT_THAT(ids(week[4].entries), ElementsAre("after the change"));
  for (int i : {1, 2, 5, 6}) EXPECT_THAT(week[i].entries, IsEmpty());

  // A week that does not begin today carries no overdue task at all.
  const auto later = DayAgenda::forWeek(events, DateTime::local(2026, 3, 28), now, tasks);
  for (const AgendaDay& day : later) EXPECT_EQ(find(day.entries, "overdue"), nullptr);
}

TEST_F(DayAgendaTest, AWeekShowsEachDayAsThatDayAlone) {
  // The week from today: what lies at its edges, read as seven days on their own.
  const DateTime weekEnd = DateTime::local(2026, 3, 17);
  // The week covers the 10th to the 16th. A task at 23:59 on the 16th is its last, and one at
  // 00:00 on the 17th is already outside.
  const Tasks tasks = {
      task("overdue", DateTime::local(2026, 3, 2, 9)),
      task("done long ago", DateTime::local(2026, 3, 2, 9), true),
      task("done before the week", DateTime::local(2026, 3, 9, 23, 59), true),
      task("done today", DateTime::local(2026, 3, 10, 8), true),
      task("last minute", DateTime::local(2026, 3, 16, 23, 59)),
      task("at the week's end", weekEnd),
      task("later", DateTime::local(2026, 4, 1)),
      task("deleted", DateTime::local(2026, 3, 12), false, true),
      task("undated", std::nullopt),
  };
  // These touch or cross the edges of the week: one ends exactly as it starts, one begins exactly
  // as it ends, and others reach over either side.
  const Events events = {
      event("ended at the start", DateTime::local(2026, 3, 9, 22), DateTime::local(2026, 3, 10)),
      event("over midnight", DateTime::local(2026, 3, 9, 22), DateTime::local(2026, 3, 10, 2)),
      event("all week", DateTime::local(2026, 3, 1), DateTime::local(2026, 4, 1), true),
      event("into next week", DateTime::local(2026, 3, 16, 22), DateTime::local(2026, 3, 17, 2)),
      event("next week", weekEnd, DateTime::local(2026, 3, 17, 1)),
      event("deleted", DateTime::local(2026, 3, 12, 9), DateTime::local(2026, 3, 12, 10), false,
            {}, true),
  };
  const auto week = DayAgenda::forWeek(events, now_, now_, tasks);
  ASSERT_EQ(week.size(), 7u);
  for (size_t i = 0; i < week.size(); ++i) {
    SCOPED_TRACE(i);
    // Day by day the week must match forDay, order included. Only the first day, which is today,
    // asks for overdue tasks.
    EXPECT_EQ(ids(week[i].entries),
              ids(DayAgenda::forDay(week[i].day, events, now_, tasks, i == 0)));
  }
  // "over midnight" began at 22:00 the evening before and still counts as timed, so it precedes
  // the all-day event. The tasks completed before the week are not carried over.
  EXPECT_THAT(ids(week[0].entries),
              ElementsAre("overdue", "over midnight", "all week", "done today"));
  // The start at 22:00 sorts before the task at 23:59, and the all-day event follows as untimed.
  EXPECT_THAT(ids(week[6].entries), ElementsAre("into next week", "last minute", "all week"));
}

TEST_F(DayAgendaTest, EmptyInputsGiveEmptyDays) {
  EXPECT_THAT(DayAgenda::forDay(now_, {}, now_, {}), IsEmpty());
  const auto week = DayAgenda::forWeek({}, now_, now_, {});
  // A week without items still has its seven days, so callers can index them without checking
  // first.
  ASSERT_EQ(week.size(), 7u);
  for (const AgendaDay& day : week) EXPECT_THAT(day.entries, IsEmpty());
}

TEST(DayAgendaJoinTest, OnlyHttpAndHttpsAddressesWithAHostCanBeJoined) {
  // Surrounding spaces and the case of the scheme are ignored, and a port is allowed. The scheme
  // must be written out, so a bare host does not count, and an http or https address without a
  // host is refused as well.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://meet.example.com/abc-def", true},
      {"  HTTPS://Meet.Example.com/room  ", true},
      {"http://localhost:8080/call", true},
      {"meet.example.com/abc", false},
      {"ftp://files.example.com/call", false},
      {"mailto:team@example.com", false},
      {"https:///no-host", false},
      {"https://", false},
      {"not a link at all", false},
      {"", false},
  };
  // The address is added to the message because the rows have no name of their own.
  for (const auto& [url, joinable] : cases) EXPECT_EQ(DayAgenda::isJoinable(url), joinable) << url;
}

}  // namespace
}  // namespace quorvel::testing
