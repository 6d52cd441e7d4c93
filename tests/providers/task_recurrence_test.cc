/*
 * Checks the date arithmetic of repeating tasks on a fake clock: the next due date for a repeat,
 * the copy of a task rolled on to that date, and the anchor day that lets a monthly or yearly task
 * return to its day after a shorter month. Dates are local wall-clock times, so the tests that
 * depend on the zone fix it first. The clock is set beforehand too, because the code under test
 * takes no current time as an argument and reads it itself.
 */
#include "app/providers/tasks/task_recurrence.h"

#include <gtest/gtest.h>

#include "app/common/async/fake_timer_service.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using R = TaskRepeatInterval;

// Built in whatever zone is in force at the call, so a ZoneGuard has to come first where the zone
// matters.
DateTime at(int year, int month, int day, int hour = 9, int minute = 30) {
  return DateTime::local(year, month, day, hour, minute);
}

class TaskRecurrenceTest : public ::testing::Test {
 protected:
  void setNow(const DateTime& now) {
    time_.clock().setNowMicroseconds(now.microsecondsSinceEpoch());
  }

  ScopedFakeTime time_;
};

TEST_F(TaskRecurrenceTest, NextDueDatesFollowTheCalendar) {
  ZoneGuard zone("Europe/Berlin");  // summer time starts on 31 March 2024
  struct Case {
    const char* what;
    R repeat;
    DateTime due;
    std::optional<int64_t> anchor;
    std::optional<int64_t> everyDays;
    DateTime now;
    std::optional<DateTime> expected;
  };
  // The monthly case from 15 March passes 15 April and 15 May, both before 20 May, and gives 15
  // June. The three-day case goes 1, 4, 7 January. In the capped case 365 of the 500 daily steps
  // reach 1 January 2022 and the other 135 reach 16 May, still before now. The step of 2^60 days
  // must end as no date rather than wrap round.
  const Case cases[] = {
      {"month end in a common year",
       R::monthly,
       at(2023, 1, 31),
       {},
       {},
       at(2023, 1, 10),
       at(2023, 2, 28)},
      {"month end in a leap year",
       R::monthly,
       at(2024, 1, 31),
       {},
       {},
       at(2024, 1, 10),
       at(2024, 2, 29)},
      {"the anchor comes back after a short month",
       R::monthly,
       at(2023, 2, 28),
       31,
       {},
       at(2023, 2, 1),
       at(2023, 3, 31)},
      {"steps not after now are skipped",
       R::monthly,
       at(2023, 3, 15),
       {},
       {},
       at(2023, 5, 20),
       at(2023, 6, 15)},
      {"a step equal to now is not after it",
       R::daily,
       at(2024, 1, 1),
       {},
       {},
       at(2024, 1, 2),
       at(2024, 1, 3)},
      {"29 February to a common year",
       R::yearly,
       at(2024, 2, 29),
       29,
       {},
       at(2024, 3, 1),
       at(2025, 2, 28)},
      {"anchor 29 in the next leap year",
       R::yearly,
       at(2027, 2, 28),
       29,
       {},
       at(2027, 3, 1),
       at(2028, 2, 29)},
      {"weekly across the change to summer time keeps the hour",
       R::weekly,
       at(2024, 3, 28),
       {},
       {},
       at(2024, 3, 29),
       at(2024, 4, 4)},
      {"daily into the night of the change",
       R::daily,
       at(2024, 3, 30, 2, 30),
       {},
       {},
       at(2024, 3, 30, 12),
       DateTime::local(2024, 3, 31, 2, 30)},
      {"custom every three days", R::custom, at(2024, 1, 1), {}, 3, at(2024, 1, 5), at(2024, 1, 7)},
      {"custom without a step", R::custom, at(2024, 1, 1), {}, {}, at(2024, 1, 5), {}},
      {"custom every zero days", R::custom, at(2024, 1, 1), {}, 0, at(2024, 1, 5), {}},
      {"no repeat", R::none, at(2024, 1, 1), {}, {}, at(2024, 1, 5), {}},
      {"500 steps at most, even when still past",
       R::daily,
       at(2021, 1, 1),
       {},
       {},
       at(2023, 12, 31),
       at(2022, 5, 16)},
      {"steps beyond the calendar give no date",
       R::custom,
       at(2024, 1, 1),
       {},
       int64_t{1} << 60,
       at(2024, 1, 5),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setNow(c.now);
    auto anchor = c.anchor.value_or(c.due.day());
    EXPECT_EQ(TaskRecurrence::nextDueDate(anchor, c.everyDays, c.due, c.repeat), c.expected);
  }
}

TEST_F(TaskRecurrenceTest, RollingForwardMovesRemindersAndReopensSubtasks) {
  ZoneGuard zone("Europe/Berlin");
  setNow(at(2023, 1, 10));
  TaskItem task;
  task.id = "t";
  task.repeat = R::monthly;
  task.dueDate = at(2023, 1, 31);
  task.status = TaskStatus::doing;
  task.version = 4;
  // The 123 milliseconds are there to be dropped; the seconds have to survive the move.
  task.notifications = {DateTime::local(2023, 1, 31, 8, 15, 42, 123)};
  auto subtask = [](std::string id, std::optional<DateTime> deleted) {
    TaskSubtask made;
    made.id = made.text = std::move(id);
    made.completed = true;
    made.deletedAt = deleted;
    return made;
  };
  task.subtasks = {subtask("a", std::nullopt), subtask("b", at(2023, 1, 1))};

  auto moved = TaskRecurrence::rollForward(task);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->dueDate, at(2023, 2, 28));
  // The task had no anchor, so the original day 31 is stored now; the new due date of 28 February
  // alone could not bring it back.
  EXPECT_EQ(moved->repeatAnchorDay, 31);
  // 28 days on, whole seconds kept.
  ASSERT_EQ(moved->notifications.size(), 1u);
  EXPECT_EQ(moved->notifications[0], DateTime::local(2023, 2, 28, 8, 15, 42));
  ASSERT_EQ(moved->subtasks.size(), 2u);
  EXPECT_FALSE(moved->subtasks[0].completed);
  EXPECT_FALSE(moved->subtasks[1].completed);
  // A deleted subtask is reopened like the others but stays deleted.
  EXPECT_EQ(moved->subtasks[1].deletedAt, at(2023, 1, 1));
  EXPECT_EQ(moved->subtasks[0].updatedAt, DateTime::now());
  EXPECT_EQ(moved->status, TaskStatus::doing);
  EXPECT_FALSE(moved->completed);
  EXPECT_FALSE(moved->completedAt);
  EXPECT_EQ(moved->version, 5);

  // Completed again before that date: back to the anchor day.
  setNow(at(2023, 2, 1));
  // Now lies before the due date, yet the task moves on a full step from 28 February to 31 March,
  // and its reminder by the same 31 days.
  auto again = TaskRecurrence::rollForward(*moved);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->dueDate, at(2023, 3, 31));
  EXPECT_EQ(again->notifications[0], DateTime::local(2023, 3, 31, 8, 15, 42));

  // A yearly 29 February keeps its anchor through common years.
  TaskItem leap;
  leap.repeat = R::yearly;
  leap.dueDate = at(2024, 2, 29);
  std::vector<DateTime> dues;
  for (int year = 2024; year < 2028; ++year) {
    setNow(at(year, 3, 1));
    auto next = TaskRecurrence::rollForward(leap);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->repeatAnchorDay, 29);
    // Each result is the input of the next round, so the 29 must be carried by the stored anchor;
    // after the first step the due date itself says 28.
    leap = *next;
    dues.push_back(*leap.dueDate);
  }
  EXPECT_EQ(dues, (std::vector<DateTime>{at(2025, 2, 28), at(2026, 2, 28), at(2027, 2, 28),
                                         at(2028, 2, 29)}));

  TaskItem undated;
  undated.repeat = R::daily;
  EXPECT_EQ(TaskRecurrence::rollForward(undated), nullptr);
}

TEST_F(TaskRecurrenceTest, AnAnchorThatDoesNotFitTheDueDateGivesWayToItsDay) {
  TaskItem task;
  task.dueDate = at(2024, 4, 30);
  struct Case {
    std::optional<int64_t> anchor;
    int64_t expected;
  };
  // April has 30 days, so a due date on its last day may stand for an anchor of 31, which is kept.
  // 15 contradicts the due day, 0 and 32 are no calendar days, and each of these falls back to 30.
  for (const Case& c : {Case{31, 31}, Case{30, 30}, Case{15, 30}, Case{0, 30}, Case{32, 30},
                        Case{std::nullopt, 30}}) {
    task.repeatAnchorDay = c.anchor;
    EXPECT_EQ(TaskRecurrence::anchorDayOf(task), c.expected) << c.anchor.value_or(-1);
  }
}

}  // namespace
}  // namespace quorvel::testing
