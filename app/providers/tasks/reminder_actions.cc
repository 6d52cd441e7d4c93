/*
 * Turns a press on a reminder button into a change of the task it belongs to. The task is looked
 * up by id, then either completed or copied with a new due date and reminder list. One reading of
 * the clock feeds both snooze helpers, so they agree on what is past.
 */
#include "app/providers/tasks/reminder_actions.h"

#include <chrono>

#include "app/providers/tasks/tasks_provider.h"

namespace quorvel {

DateTime snoozedTo(ReminderAction action, const DateTime& now) {
  switch (action) {
    case ReminderAction::snoozeHour:
      return now.add(std::chrono::hours(1));
    case ReminderAction::snoozeTomorrow: {
      const DateTimeFields today = now.toLocal().fields();
      // Built from calendar fields, not by adding 24 hours, so 09:00 holds across a clock change.
      return DateTime::local(today.year, today.month, today.day + 1, 9);
    }
    case ReminderAction::done:
      break;
  }
  return now;
}

std::vector<DateTime> snoozedNotifications(const TaskItem& task, const DateTime& now,
                                           const DateTime& newTime) {
  std::vector<DateTime> times;
  for (const DateTime& time : task.notifications) {
    // Dropping an equal time keeps the later push_back from doubling it: at 10:00, reminders
    // 09:00, 11:00 and 15:00 snoozed to 11:00 become 15:00, 11:00.
    if (time.isAfter(now) && !time.isAtSameMomentAs(newTime)) times.push_back(time);
  }
  times.push_back(newTime);
  return times;
}

Task<void> applyReminderAction(TasksProvider& tasks, ReminderAction action,
                               NotificationTarget target) {
  if (target.itemType() != ReminderItemType::task) co_return;
  TaskPtr task;
  for (const TaskPtr& candidate : tasks.allTasks()) {
    if (candidate && candidate->id == target.itemId()) {
      task = candidate;
      break;
    }
  }
  if (!task) co_return;
  if (action == ReminderAction::done) {
    // The call is a toggle, so without this test a completed task would be reopened.
    if (!task->completed) co_await tasks.toggleTaskCompleted(task);
    co_return;
  }
  const DateTime now = DateTime::now();
  const DateTime newTime = snoozedTo(action, now);
  TaskCopyOptions changes;
  changes.dueDate = newTime;
  changes.notifications = snoozedNotifications(*task, now, newTime);
  // A named local: see task.h.
  TaskPtr snoozed = task->copyWith(changes);
  co_await tasks.updateTask(std::move(snoozed));
}

}  // namespace quorvel
