#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/reminder_notification.h"
#include "app/models/task.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {

// The reminders the user set on tasks, notes and events that are still ahead, as the local
// schedule arms them.
namespace local_reminders {

// The first time after `now` at the wall-clock time of `time`, `stepDays` calendar days apart
// (daylight-saving changes keep the time of day).
DateTime advanceByDays(const DateTime& time, const DateTime& now, int64_t stepDays);
// `time` moved on by `stepMonths` months at a time until after `now`; a day that does not exist
// in a month is cut to its last day, and stays cut in the months after.
DateTime advanceByMonths(const DateTime& time, const DateTime& now, int64_t stepMonths);
// `time` itself while it is ahead, else its next occurrence by the task's repetition; none for a
// past time of a task that does not repeat daily, weekly, monthly or yearly.
std::optional<DateTime> nextTaskOccurrence(const DateTime& time, TaskRepeatInterval repeat,
                                           const DateTime& now);

// Task reminders, then note reminders, then event reminders, sorted by time; only times after
// `now`. Completed and deleted items have none.
std::vector<ReminderNotification> collect(const std::vector<TaskPtr>& tasks,
                                          const std::vector<NotePtr>& notes,
                                          const std::vector<StoredEvent>& events,
                                          const DateTime& now);

}  // namespace local_reminders
}  // namespace quorvel
