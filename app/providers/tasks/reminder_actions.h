#pragma once

#include <vector>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/models/reminder_notification.h"
#include "app/models/task.h"
#include "app/providers/notifications_provider.h"

namespace quorvel {

class TasksProvider;

// The new time of a snoozed reminder: an hour from now (an exact hour, also across a change of
// daylight-saving time), or tomorrow's local date at 09:00. Done has none: now is returned.
DateTime snoozedTo(ReminderAction action, const DateTime& now);

// The task's reminder times still ahead of now and other than the new time, in their order,
// followed by the new time.
std::vector<DateTime> snoozedNotifications(const TaskItem& task, const DateTime& now,
                                           const DateTime& newTime);

// A reminder's button on a task: done completes it (when open), a snooze moves its due date and
// adds the reminder. Note and event targets, and unknown tasks, change nothing.
Task<void> applyReminderAction(TasksProvider& tasks, ReminderAction action,
                               NotificationTarget target);

}  // namespace quorvel
