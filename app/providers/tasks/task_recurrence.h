#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/common/time/date_time.h"
#include "app/models/task.h"

namespace quorvel {

// The calendar arithmetic of repeating tasks. Steps are made on the local calendar fields of the
// due date, so the time of day stays across changes of daylight-saving time, and month steps aim
// at the task's anchor day, clamped to the length of the month.
class TaskRecurrence {
 public:
  // How many steps the next date is looked for at most; a task left far behind stops there, even
  // when that step still lies in the past.
  static constexpr int kMaxSteps = 500;

  // The task moved to its next occurrence after now (reminders shifted by as many calendar days
  // as the due date, subtasks reopened, still open), or null when it does not repeat, has no due
  // date or has no next date.
  static std::shared_ptr<TaskItem> rollForward(const TaskItem& task);
  // The first step from `due` that lies after now, at most kMaxSteps steps on; none when the task
  // does not repeat (or repeats every fewer than one day).
  static std::optional<DateTime> nextDueDate(std::optional<int64_t> anchorDay,
                                             std::optional<int64_t> everyDays, const DateTime& due,
                                             TaskRepeatInterval repeat);
  // The day of month month-based steps aim at: the stored anchor when it fits the due date,
  // else the due date's own day.
  static int64_t anchorDayOf(const TaskItem& task);
  // The n-th step from `base` (n >= 1).
  static DateTime step(const DateTime& base, TaskRepeatInterval repeat,
                       std::optional<int64_t> everyDays, int64_t n, int64_t anchorDay);
};

}  // namespace quorvel
