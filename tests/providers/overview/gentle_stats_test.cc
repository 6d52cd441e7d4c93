/*
 * Checks the counts that GentleStats::forWeek derives from tasks, notes and events over the last
 * seven days. The fixture pins the zone and the clock, and its small builders make records placed
 * around that fixed now. A table of cases then runs through one loop, which compares the four
 * counts and nothing(). forWeek gets no time argument, so the fake clock has to be in place before
 * it is called.
 */
#include "app/providers/overview/gentle_stats.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/common/async/fake_timer_service.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using std::chrono::hours;

class GentleStatsTest : public ::testing::Test {
 protected:
  // Declaration order matters: the zone must be set before DateTime::local computes the instant
  // for time_, and now_ comes last because it reads the clock that time_ has replaced.
  ZoneGuard zone_{"Europe/Berlin"};
  // Wednesday 11 March 2026, 15:00 in Berlin.
  ScopedFakeTime time_{DateTime::local(2026, 3, 11, 15).microsecondsSinceEpoch()};
  const DateTime now_ = DateTime::now();

  // Steps are spans of 24 hours. Berlin does not change its clocks in the days used here, so six
  // days ago is 5 March at 15:00.
  DateTime daysAgo(int days) const { return now_.subtract(hours(24 * days)); }

  std::shared_ptr<const TaskItem> done(std::optional<DateTime> at, bool deleted = false) const {
    auto made = std::make_shared<TaskItem>();
    made->completed = true;
    made->completedAt = at;
    if (deleted) made->deletedAt = now_;
    return made;
  }
  std::shared_ptr<const TaskItem> open(std::optional<DateTime> due, bool deleted = false) const {
    auto made = std::make_shared<TaskItem>();
    made->dueDate = due;
    if (deleted) made->deletedAt = now_;
    return made;
  }
  std::shared_ptr<const Note> note(DateTime created, bool deleted = false) const {
    auto made = std::make_shared<Note>();
    made->createdAt = created;
    // Set to now on each note, so a count based on edits instead of createdAt would also take the
    // ten-day-old note.
    made->updatedAt = now_;
    if (deleted) made->deletedAt = now_;
    return made;
  }
  std::shared_ptr<const EventItem> event(DateTime start, DateTime end, bool allDay = false,
                                         bool deleted = false) const {
    auto made = std::make_shared<EventItem>();
    made->startAt = start;
    made->endAt = end;
    made->isAllDay = allDay;
    if (deleted) made->deletedAt = now_;
    return made;
  }
};

TEST_F(GentleStatsTest, CountsTheLastSevenDays) {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<const TaskItem>> tasks;
    std::vector<std::shared_ptr<const Note>> notes;
    std::vector<std::shared_ptr<const EventItem>> events;
    GentleStats expected;
  };
  const DateTime yesterday = DateTime::local(2026, 3, 10);
  const DateTime today = DateTime::local(2026, 3, 11);
  // In the event row the running event ends on 12 March and is left out, the all-day one ended at
  // midnight today, and the one that ended eight days ago lies before the window, which leaves
  // one.
  const std::vector<Case> cases = {
      {"nothing at all", {}, {}, {}, {}},
      {"done six days ago counts, eight days ago not, without a time never",
       {done(daysAgo(6)), done(daysAgo(8)), done(std::nullopt)},
       {},
       {},
       {.tasksDone = 1}},
      {"open and due yesterday is overdue, due today (date only) is not",
       {open(yesterday), open(today), open(std::nullopt)},
       {},
       {},
       {.tasksOverdue = 1}},
      {"overdue has no seven-day limit; done tasks are never overdue",
       {open(DateTime::local(2025, 1, 1, 9)), done(daysAgo(1))},
       {},
       {},
       {.tasksDone = 1, .tasksOverdue = 1}},
      {"a note written ten days ago and edited today is not new",
       {},
       {note(daysAgo(10)), note(daysAgo(2))},
       {},
       {.notesWritten = 1}},
      {"an event still running does not count yet; yesterday's all-day one has ended",
       {},
       {},
       {event(daysAgo(6), DateTime::local(2026, 3, 12, 10)), event(yesterday, today, true),
        event(daysAgo(9), daysAgo(8))},
       {.eventsAttended = 1}},
      {"deleted items never count",
       {done(daysAgo(1), true), open(yesterday, true)},
       {note(daysAgo(1), true)},
       {event(yesterday, today, true, true)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments go events, notes, tasks, the reverse of the field order in Case.
    const GentleStats stats = GentleStats::forWeek(c.events, c.notes, c.tasks);
    EXPECT_EQ(stats.tasksDone, c.expected.tasksDone);
    EXPECT_EQ(stats.tasksOverdue, c.expected.tasksOverdue);
    EXPECT_EQ(stats.notesWritten, c.expected.notesWritten);
    EXPECT_EQ(stats.eventsAttended, c.expected.eventsAttended);
    // One count is enough to make nothing() false, so the row with just an overdue task must yield
    // false too.
    EXPECT_EQ(stats.nothing(), c.expected == GentleStats{});
  }
}

}  // namespace
}  // namespace quorvel::testing
