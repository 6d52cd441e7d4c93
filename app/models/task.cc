/*
 * Converts task statuses to and from names, derives edited copies of tasks and decides when a due
 * date has passed. A copy starts as the whole task; status and completion are settled together,
 * then the due date with its anchor day and day text, then the remaining fields, and the change
 * stamp comes last. What counts as a change is judged against the source task, which stays
 * untouched.
 */
#include "app/models/task.h"

#include <array>

#include "app/models/copy_rules.h"
#include "app/models/sync_values.h"

namespace quorvel {

namespace {

// The order must match TaskStatus, since positions are cast to the enum and back.
constexpr std::array<std::string_view, 3> kStatusNames{"todo", "doing", "done"};

bool sameCalendarDay(const DateTime& a, const DateTime& b) {
  DateTimeFields fa = a.fields();
  DateTimeFields fb = b.fields();
  return fa.year == fb.year && fa.month == fb.month && fa.day == fb.day;
}

}  // namespace

std::string_view taskStatusName(TaskStatus status) {
  return kStatusNames[static_cast<size_t>(status)];
}

std::optional<TaskStatus> taskStatusFromName(std::string_view name) {
  for (size_t i = 0; i < kStatusNames.size(); ++i) {
    if (kStatusNames[i] == name) return static_cast<TaskStatus>(i);
  }
  return std::nullopt;
}

TaskSubtask TaskSubtask::copyWith(const CopyOptions& options) const {
  TaskSubtask copy = *this;
  if (options.completed) copy.completed = *options.completed;
  if (options.updatedAt) copy.updatedAt = *options.updatedAt;
  return copy;
}

std::shared_ptr<TaskItem> TaskItem::copyWith() const { return copyWith(TaskCopyOptions{}); }

std::shared_ptr<TaskItem> TaskItem::copyWith(const TaskCopyOptions& o) const {
  // One reading of the clock serves both completedAt and updatedAt.
  const DateTime now = DateTime::now();
  auto copy = std::make_shared<TaskItem>(*this);

  copy->status = status;
  copy->completed = completed;
  if (o.status && *o.status != status) {
    copy->status = *o.status;
    copy->completed = *o.status == TaskStatus::done;
  } else if (o.completed && *o.completed != completed) {
    copy->completed = *o.completed;
    copy->status = *o.completed ? TaskStatus::done : TaskStatus::todo;
  } else {
    if (o.status) copy->status = *o.status;
    if (o.completed) copy->completed = *o.completed;
  }
  if (copy->completed) {
    // A task that was already completed keeps its first completion time.
    copy->completedAt = completed ? completedAt : std::optional<DateTime>(now);
  } else {
    copy->completedAt = std::nullopt;
  }

  copy->dueDate = o.clearDueDate ? std::nullopt : (o.dueDate ? o.dueDate : dueDate);
  bool dueDayChanged;
  if (o.clearDueDate) {
    dueDayChanged = dueDate.has_value();
  } else {
    // Moving the due date from 09:00 to 17:00 on one day keeps the anchor day. Moving it from the
    // 31st to the 15th drops an anchor of 31, unless the caller gives a new one.
    dueDayChanged = o.dueDate && (!dueDate || !sameCalendarDay(*dueDate, *o.dueDate));
  }
  if (o.repeatAnchorDay) {
    copy->repeatAnchorDay = o.repeatAnchorDay;
  } else if (dueDayChanged) {
    copy->repeatAnchorDay = std::nullopt;
  }
  // Needs the copy's new due date, so it must follow that assignment; the old values come from the
  // source.
  copy->dueDay = dueDayAfterCopy(copy->dueDate, dueDate, dueDay);

  if (o.text) copy->text = *o.text;
  if (o.notes) copy->notes = *o.notes;
  if (o.importance) copy->importance = *o.importance;
  if (o.repeat) copy->repeat = *o.repeat;
  if (o.sortOrder) copy->sortOrder = *o.sortOrder;
  if (o.deletedAt) copy->deletedAt = o.deletedAt;

  copy->repeatEveryDays =
      clearedOrGiven(o.clearRepeatEveryDays, o.repeatEveryDays, repeatEveryDays);
  copy->blockedByTaskId = clearedOrGiven(o.clearBlockedBy, o.blockedByTaskId, blockedByTaskId);
  copy->estimateMinutes = clearedOrGiven(o.clearEstimate, o.estimateMinutes, estimateMinutes);
  copy->assigneeEmail = clearedOrGiven(o.clearAssignee, o.assigneeEmail, assigneeEmail);
  applyColorAndProject(*copy, o);

  // The copy owns its lists (value semantics): nothing is shared with this task.
  if (o.notifications) copy->notifications = *o.notifications;
  if (o.subtasks) copy->subtasks = *o.subtasks;
  if (o.attachments) copy->attachments = *o.attachments;
  if (o.tagIds) copy->tagIds = *o.tagIds;

  copy->touch(now);
  return copy;
}

bool TaskItem::isOverdue() const {
  if (!dueDate || completed) return false;
  return isDuePast(*dueDate, DateTime::now());
}

bool TaskItem::hasTimeOfDay(const DateTime& due) {
  DateTimeFields f = due.fields();
  return f.hour != 0 || f.minute != 0;
}

// On the last day of a month the day passed on exceeds it, such as 32 for 31 March, so this relies
// on DateTime carrying into the next month.
DateTime TaskItem::deadlineOf(const DateTime& due) {
  if (hasTimeOfDay(due)) return due;
  DateTimeFields f = due.fields();
  // Built from the calendar date, so days of 23 or 25 hours end at their real midnight.
  return due.isUtc() ? DateTime::utc(f.year, f.month, f.day + 1)
                     : DateTime::local(f.year, f.month, f.day + 1);
}

bool TaskItem::isDuePast(const DateTime& due, const DateTime& now) {
  // The comparison is strict: a task due 2025-03-04 without a time is not past at 2025-03-05 00:00
  // exactly, only after it.
  return deadlineOf(due).isBefore(now);
}

}  // namespace quorvel
