/*
 * Checks how copyWith() keeps the dependent fields of a task in step: status with completed and
 * completedAt, the due date with dueDay and repeatAnchorDay, and version and updatedAt with the
 * copy itself. Further tests place deadlines and overdue state around local midnight. The copy
 * tests build a task through the fixture, set fields by hand, fill TaskCopyOptions and look at the
 * copy. The fixture sets the zone to Europe/Berlin and replaces the clock, so local days and the
 * current time are repeatable.
 */
#include <gtest/gtest.h>

#include "app/common/async/fake_timer_service.h"
#include "app/common/time/time_zone.h"
#include "app/models/task.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using std::chrono::hours;

class TaskTest : public ::testing::Test {
 protected:
  TaskTest() : zone_("Europe/Berlin") {}

  // Sets status and completion just as given, without making them agree. The fixed version and
  // equal creation and update times give the copy tests a known state to compare with.
  std::shared_ptr<TaskItem> task(TaskStatus status, bool completed,
                                 std::optional<DateTime> completedAt = std::nullopt) {
    auto t = std::make_shared<TaskItem>();
    t->id = "t1";
    t->listId = "l1";
    t->status = status;
    t->completed = completed;
    t->completedAt = completedAt;
    t->createdAt = created_;
    t->updatedAt = created_;
    t->version = 4;
    return t;
  }

  // Reads the replaced clock, so a test can compare a stamped time for exact equality as long as
  // it does not advance the clock in between.
  DateTime now() { return DateTime::now(); }

  // The order of these members matters: they are initialized from top to bottom, so the zone and
  // the clock are in place before the local times below are made.
  ZoneGuard zone_;
  ScopedFakeTime time_;
  DateTime created_ = DateTime::local(2023, 12, 1, 8);
  DateTime earlier_ = DateTime::local(2023, 12, 20, 17, 45);
};

// One row of the status rules: the old* fields and hadCompletedAt describe the task before the
// copy, `status` and `completed` are the options passed in, where empty means not given, and the
// rest is the expected result.
struct StatusCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  TaskStatus oldStatus;
  bool oldCompleted;
  bool hadCompletedAt;
  std::optional<TaskStatus> status;
  std::optional<bool> completed;
  TaskStatus expectedStatus;
  bool expectedCompleted;
  // kNow is the moment of the copy. kOld is whatever the original had, which may be no time at
  // all, as in CompletedWithoutTimeKeepsHavingNone.
  enum { kNone, kNow, kOld } completedAt;
};

// TaskTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TaskStatusCopyTest : public TaskTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(TaskStatusCopyTest, StatusAndCompletionFollowEachOther) {
  const StatusCase& c = GetParam();
  auto old = task(c.oldStatus, c.oldCompleted,
                  c.hadCompletedAt ? std::optional<DateTime>(earlier_) : std::nullopt);
  // Separates the copy from the construction of the task, so a time left over from construction
  // does not pass for kNow.
  time_.advance(hours(1));
  TaskCopyOptions options;
  options.status = c.status;
  options.completed = c.completed;
  auto copy = old->copyWith(options);
  EXPECT_EQ(copy->status, c.expectedStatus);
  EXPECT_EQ(copy->completed, c.expectedCompleted);
  switch (c.completedAt) {
    case StatusCase::kNone:
      EXPECT_EQ(copy->completedAt, std::nullopt);
      break;
    case StatusCase::kNow:
      EXPECT_EQ(copy->completedAt, now());
      break;
    case StatusCase::kOld:
      EXPECT_EQ(copy->completedAt, old->completedAt);
      break;
  }
}

using S = TaskStatus;
INSTANTIATE_TEST_SUITE_P(Rules, TaskStatusCopyTest,
                         ::testing::Values(StatusCase{"DoneCompletesAnOpenTask",
                                                      S::todo,
                                                      false,
                                                      false,
                                                      S::done,
                                                      {},
                                                      S::done,
                                                      true,
                                                      StatusCase::kNow},
                                           StatusCase{"DoingReopensADoneTask",
                                                      S::done,
                                                      true,
                                                      true,
                                                      S::doing,
                                                      {},
                                                      S::doing,
                                                      false,
                                                      StatusCase::kNone},
                                           StatusCase{"CompletingADoingTaskMakesItDone",
                                                      S::doing,
                                                      false,
                                                      false,
                                                      {},
                                                      true,
                                                      S::done,
                                                      true,
                                                      StatusCase::kNow},
                                           StatusCase{"UncompletingADoneTaskMakesItTodo",
                                                      S::done,
                                                      true,
                                                      true,
                                                      {},
                                                      false,
                                                      S::todo,
                                                      false,
                                                      StatusCase::kNone},
                                           StatusCase{"AChangedStatusWinsOverCompleted", S::todo,
                                                      false, false, S::doing, true, S::doing, false,
                                                      StatusCase::kNone},
                                           StatusCase{"CompletingAgainKeepsCompletedAt",
                                                      S::done,
                                                      true,
                                                      true,
                                                      {},
                                                      true,
                                                      S::done,
                                                      true,
                                                      StatusCase::kOld},
                                           StatusCase{"CompletedWithoutTimeKeepsHavingNone",
                                                      S::done,
                                                      true,
                                                      false,
                                                      S::done,
                                                      {},
                                                      S::done,
                                                      true,
                                                      StatusCase::kOld},
                                           StatusCase{"NothingGivenKeepsBoth",
                                                      S::doing,
                                                      false,
                                                      false,
                                                      {},
                                                      {},
                                                      S::doing,
                                                      false,
                                                      StatusCase::kNone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskTest, EveryCopyStampsUpdatedAtAndRaisesVersion) {
  auto old = task(S::todo, false);
  old->syncedAt = earlier_;
  time_.advance(hours(2));
  // Even without options the copy is a new object with version 4 raised to 5 and a fresh
  // updatedAt, while syncedAt is carried over and the original keeps its version.
  auto copy = old->copyWith();
  EXPECT_NE(copy, old);
  EXPECT_EQ(copy->version, 5);
  EXPECT_EQ(copy->updatedAt, now());
  EXPECT_EQ(copy->createdAt, created_);
  EXPECT_EQ(copy->syncedAt, earlier_);
  EXPECT_EQ(old->version, 4);
}

TEST_F(TaskTest, ClearingFlagsWinOverGivenValues) {
  auto old = task(S::todo, false);
  old->projectId = "p1";
  old->estimateMinutes = 30;
  TaskCopyOptions options;
  options.projectId = "p2";
  // The flag beats the "p2" given beside it, so the project ends up empty. It touches only its own
  // field: the estimate still goes from 30 to 45.
  options.clearProject = true;
  options.estimateMinutes = 45;
  auto copy = old->copyWith(options);
  EXPECT_EQ(copy->projectId, std::nullopt);
  EXPECT_EQ(copy->estimateMinutes, 45);
  EXPECT_EQ(old->copyWith()->projectId, "p1");
}

TEST_F(TaskTest, TheAnchorDayFollowsTheDueDay) {
  auto old = task(S::todo, false);
  old->dueDate = DateTime::local(2024, 1, 31, 9);
  old->repeatAnchorDay = 31;

  // Only the hour changes, from 9 to 18 on 31 January, so the anchor day stays.
  TaskCopyOptions sameDay;
  sameDay.dueDate = DateTime::local(2024, 1, 31, 18);
  EXPECT_EQ(old->copyWith(sameDay)->repeatAnchorDay, 31);

  // Moving to 29 February is a change of day and drops the anchor, unless the same options give
  // one, as the second copy does with 31.
  TaskCopyOptions otherDay;
  otherDay.dueDate = DateTime::local(2024, 2, 29, 9);
  EXPECT_EQ(old->copyWith(otherDay)->repeatAnchorDay, std::nullopt);
  otherDay.repeatAnchorDay = 31;
  EXPECT_EQ(old->copyWith(otherDay)->repeatAnchorDay, 31);

  TaskCopyOptions clear;
  clear.clearDueDate = true;
  auto cleared = old->copyWith(clear);
  EXPECT_EQ(cleared->dueDate, std::nullopt);
  EXPECT_EQ(cleared->repeatAnchorDay, std::nullopt);
  // There is no due date to clear here, so the due day does not change and the anchor of 15 stays.
  auto undated = task(S::todo, false);
  undated->repeatAnchorDay = 15;
  EXPECT_EQ(undated->copyWith(clear)->repeatAnchorDay, 15);
}

TEST_F(TaskTest, DueDayFollowsTheDueDate) {
  auto old = task(S::todo, false);
  old->dueDate = DateTime::local(2024, 3, 31);  // the day clocks go forward here
  old->dueDay = "2024-03-31";
  EXPECT_EQ(old->copyWith()->dueDay, "2024-03-31");

  // The original has a dueDay and the new date is exactly midnight, so dueDay moves along to 1
  // April.
  TaskCopyOptions nextDay;
  nextDay.dueDate = DateTime::local(2024, 4, 1);
  EXPECT_EQ(old->copyWith(nextDay)->dueDay, "2024-04-01");

  // Thirty seconds past midnight is enough to lose dueDay. This is stricter than hasTimeOfDay(),
  // for which 00:00:30 still has no time of day.
  TaskCopyOptions halfMinutePast;
  halfMinutePast.dueDate = DateTime::local(2024, 4, 1, 0, 0, 30);
  EXPECT_EQ(old->copyWith(halfMinutePast)->dueDay, std::nullopt);

  // A due time that happens to be at 00:00 stays a time.
  auto timed = task(S::todo, false);
  timed->dueDate = DateTime::local(2024, 3, 30);
  // The same options gave "2024-04-01" above; this task has no dueDay to begin with, so the copy
  // gains none.
  EXPECT_EQ(timed->copyWith(nextDay)->dueDay, std::nullopt);

  TaskCopyOptions clear;
  clear.clearDueDate = true;
  EXPECT_EQ(old->copyWith(clear)->dueDay, std::nullopt);
}

TEST_F(TaskTest, DeadlinesEndAtTheNextRealMidnight) {
  // 00:00:30 has no time of day for the deadline.
  EXPECT_FALSE(TaskItem::hasTimeOfDay(DateTime::local(2024, 5, 1, 0, 0, 30)));
  // Without a time of day the deadline is the next midnight, 2 May. From 00:01 on, the due time is
  // its own deadline.
  EXPECT_EQ(TaskItem::deadlineOf(DateTime::local(2024, 5, 1, 0, 0, 30)),
            DateTime::local(2024, 5, 2));
  EXPECT_EQ(TaskItem::deadlineOf(DateTime::local(2024, 5, 1, 0, 1)),
            DateTime::local(2024, 5, 1, 0, 1));
  EXPECT_EQ(TaskItem::deadlineOf(DateTime::local(2024, 12, 31)), DateTime::local(2025, 1, 1));

  // The day clocks go forward has 23 hours, the day they go back 25.
  const DateTime spring = DateTime::local(2024, 3, 31);
  // The next midnight is found by the calendar: adding 24 hours here would land at 01:00 on 1
  // April.
  EXPECT_EQ(TaskItem::deadlineOf(spring).difference(spring), hours(23));
  const DateTime autumn = DateTime::local(2024, 10, 27);
  // In autumn 24 hours would fall short, at 23:00 on the same day.
  EXPECT_EQ(TaskItem::deadlineOf(autumn).difference(autumn), hours(25));
  // The deadline itself is not yet past; one millisecond later is.
  EXPECT_FALSE(TaskItem::isDuePast(autumn, autumn.add(hours(25))));
  EXPECT_TRUE(TaskItem::isDuePast(autumn, autumn.add(hours(25) + std::chrono::milliseconds(1))));
}

TEST_F(TaskTest, OverdueNeedsAnOpenTaskPastItsDeadline) {
  auto t = task(S::todo, false);
  EXPECT_FALSE(t->isOverdue());
  // Two days back is past the deadline in any case: even a due time at midnight, which lasts to
  // the day's end, gets at most 25 hours.
  t->dueDate = DateTime::now().add(-hours(48));
  EXPECT_TRUE(t->isOverdue());
  t->completed = true;
  EXPECT_FALSE(t->isOverdue());
}

}  // namespace
}  // namespace quorvel::testing
