/*
 * Moves a repeating task to its next occurrence instead of letting it be completed. rollForward
 * settles the anchor day, has nextDueDate search for the first step past the present, then shifts
 * the reminders by the same number of calendar days and reopens the subtasks. A null result means
 * there is no next occurrence, and toggleTaskCompleted then completes the task as usual.
 */
#include "app/providers/tasks/task_recurrence.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/common/time/civil.h"

namespace quorvel {

namespace {

// Beyond this many days every step leaves the range of DateTime.
constexpr int64_t kMaxDayStep = 200'000'000;

// Counts the days between the first of this month and the first of the next, so February 2024
// gives 29.
int64_t daysInMonth(int64_t year, int64_t month) {
  const int64_t nextYear = month == 12 ? year + 1 : year;
  const int64_t nextMonth = month == 12 ? 1 : month + 1;
  return civil::daysFromCivil(nextYear, nextMonth, 1) - civil::daysFromCivil(year, month, 1);
}

// Calendar days on the local fields; the time of day stays, sub-second parts become 0.
DateTime addDays(const DateTime& base, int64_t days) {
  const DateTimeFields f = base.toLocal().fields();
  const civil::Date date =
      civil::civilFromDays(civil::daysFromCivil(f.year, f.month, f.day) + days);
  return DateTime::local(date.year, date.month, date.day, f.hour, f.minute, f.second);
}

// Months are counted in one running total, which carries over year ends. With anchor 31, 31
// January 2025 plus 1 gives 28 February, and plus 2 gives 31 March.
DateTime addMonths(const DateTime& base, int64_t months, int64_t anchorDay) {
  const DateTimeFields f = base.toLocal().fields();
  const int64_t total = static_cast<int64_t>(f.year) * 12 + (f.month - 1) + months;
  const int64_t year = civil::floorDiv(total, 12);
  const int64_t month = civil::floorMod(total, 12) + 1;
  const int64_t day = std::min(anchorDay, daysInMonth(year, month));
  return DateTime::local(year, month, day, f.hour, f.minute, f.second);
}

// Ignores the time of day, so differences are whole calendar days even when a clock change makes a
// day 23 or 25 hours long.
int64_t dayNumber(const DateTime& value) {
  const DateTimeFields f = value.toLocal().fields();
  return civil::daysFromCivil(f.year, f.month, f.day);
}

}  // namespace

// The task must have a due date. A stored anchor counts only while it still explains that date: 31
// fits 28 February 2025, but once the due date is moved to 15 February the anchor becomes 15.
int64_t TaskRecurrence::anchorDayOf(const TaskItem& task) {
  const DateTimeFields due = task.dueDate->toLocal().fields();
  if (task.repeatAnchorDay && *task.repeatAnchorDay >= 1 && *task.repeatAnchorDay <= 31) {
    const int64_t fitted = std::min(*task.repeatAnchorDay, daysInMonth(due.year, due.month));
    if (fitted == due.day) return *task.repeatAnchorDay;
  }
  return due.day;
}

// Callers pass the original date and a growing n, not the previous result, so a short month never
// pulls later dates down.
DateTime TaskRecurrence::step(const DateTime& base, TaskRepeatInterval repeat,
                              std::optional<int64_t> everyDays, int64_t n, int64_t anchorDay) {
  switch (repeat) {
    case TaskRepeatInterval::daily:
      return addDays(base, n);
    case TaskRepeatInterval::weekly:
      return addDays(base, 7 * n);
    case TaskRepeatInterval::monthly:
      return addMonths(base, n, anchorDay);
    case TaskRepeatInterval::yearly:
      return addMonths(base, 12 * n, anchorDay);
    case TaskRepeatInterval::custom:
      return addDays(base, n * everyDays.value_or(1));
    case TaskRepeatInterval::none:
      break;
  }
  return base;
}

std::optional<DateTime> TaskRecurrence::nextDueDate(std::optional<int64_t> anchorDay,
                                                    std::optional<int64_t> everyDays,
                                                    const DateTime& due,
                                                    TaskRepeatInterval repeat) {
  if (repeat == TaskRepeatInterval::none) return std::nullopt;
  if (repeat == TaskRepeatInterval::custom) {
    // A step below one day would never move past the present.
    if (!everyDays || *everyDays < 1) return std::nullopt;
    if (*everyDays > kMaxDayStep) return std::nullopt;
  }
  const int64_t anchor = anchorDay.value_or(due.toLocal().day());
  const DateTime now = DateTime::now();
  try {
    DateTime next = due;
    // Starts at 1, so a task completed early still advances. Weekly from 1 March, seen on 20
    // March, passes 8 and 15 and stops at 22.
    for (int64_t n = 1; n <= kMaxSteps; ++n) {
      next = step(due, repeat, everyDays, n, anchor);
      if (next.isAfter(now)) break;
    }
    return next;
  } catch (const std::range_error&) {
    // The steps ran out of the calendar: there is no next date.
    return std::nullopt;
  }
}

std::shared_ptr<TaskItem> TaskRecurrence::rollForward(const TaskItem& task) {
  if (task.repeat == TaskRepeatInterval::none || !task.dueDate) return nullptr;
  const int64_t anchor = anchorDayOf(task);
  auto next = nextDueDate(anchor, task.repeatEveryDays, *task.dueDate, task.repeat);
  if (!next) return nullptr;
  const int64_t days = dayNumber(*next) - dayNumber(*task.dueDate);
  const DateTime now = DateTime::now();

  std::vector<DateTime> reminders;
  reminders.reserve(task.notifications.size());
  try {
    for (const DateTime& reminder : task.notifications)
      reminders.push_back(addDays(reminder, days));
  } catch (const std::range_error&) {
    // One reminder outside the calendar gives up the whole roll; the task passed in is untouched.
    return nullptr;
  }
  std::vector<TaskSubtask> subtasks = task.subtasks;
  for (TaskSubtask& subtask : subtasks) {
    subtask.completed = false;
    subtask.updatedAt = now;
  }
  TaskCopyOptions options;
  options.dueDate = *next;
  // Saved because the new date alone may have lost it: 28 February cannot tell 28 from 31.
  options.repeatAnchorDay = anchor;
  options.notifications = std::move(reminders);
  options.subtasks = std::move(subtasks);
  options.completed = false;
  return task.copyWith(options);
}

}  // namespace quorvel
