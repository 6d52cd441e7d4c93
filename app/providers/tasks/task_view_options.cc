/*
 * Names the task view's choices, labels due-date filters and decides which due dates a filter lets
 * through. dueDateFilterBoundsFor builds a half-open range of local midnights around now, and
 * matchesDueDateFilterAt tests the local day of a due date against it, while overdue bypasses the
 * range and asks the task model. No state is kept and now is passed in, so a caller can judge many
 * tasks against one instant.
 */
#include "app/providers/tasks/task_view_options.h"

#include "app/l10n/app_localizations.h"
#include "app/models/task.h"

namespace quorvel {

std::string_view name(TaskViewLayout layout) {
  // The enum value is the index, so the names must follow the declaration order of TaskViewLayout,
  // and a new layout needs its name here as well.
  constexpr std::array<std::string_view, 5> kNames = {"list", "tiles", "cards", "grid", "board"};
  return kNames[static_cast<size_t>(layout)];
}

std::string_view name(TaskSortOrder order) {
  // Indexed the same way: dueDateDesc has the value 2 and picks the third entry.
  constexpr std::array<std::string_view, 7> kNames = {
      "manual", "dueDateAsc", "dueDateDesc", "alphaAsc", "alphaDesc", "addedAsc", "addedDesc"};
  return kNames[static_cast<size_t>(order)];
}

std::string_view name(TaskDueDateFilter filter) {
  constexpr std::array<std::string_view, 7> kNames = {
      "overdue", "today", "tomorrow", "thisWeek", "nextWeek", "thisMonth", "nextMonth"};
  return kNames[static_cast<size_t>(filter)];
}

std::pair<DateTime, DateTime> dueDateFilterBoundsFor(TaskDueDateFilter filter,
                                                     const DateTime& now) {
  const DateTimeFields t = now.toLocal().fields();
  // Days are counted on the local fields, so a day of 23 or 25 hours ends at its real midnight.
  auto day = [&](int64_t offset) { return DateTime::local(t.year, t.month, t.day + offset); };
  // Days from today back to Monday, with weekday 1 for Monday: on a Wednesday (3) this is -2, so
  // this week runs from day -2 up to, but not including, day 5.
  const int64_t monday = -(t.weekday - 1);
  switch (filter) {
    case TaskDueDateFilter::overdue:
    case TaskDueDateFilter::today:
      return {day(0), day(1)};
    case TaskDueDateFilter::tomorrow:
      return {day(1), day(2)};
    case TaskDueDateFilter::thisWeek:
      return {day(monday), day(monday + 7)};
    case TaskDueDateFilter::nextWeek:
      return {day(monday + 7), day(monday + 14)};
    case TaskDueDateFilter::thisMonth:
      // In December t.month + 1 is 13, so both month ranges rely on DateTime::local carrying it
      // into the next year.
      return {DateTime::local(t.year, t.month, 1), DateTime::local(t.year, t.month + 1, 1)};
    case TaskDueDateFilter::nextMonth:
      return {DateTime::local(t.year, t.month + 1, 1), DateTime::local(t.year, t.month + 2, 1)};
  }
  return {day(0), day(1)};
}

bool matchesDueDateFilterAt(const std::optional<DateTime>& due, TaskDueDateFilter filter,
                            const DateTime& now) {
  if (!due) return false;
  // Must come before the range test: the bounds given for overdue are today's and would match the
  // wrong tasks.
  if (filter == TaskDueDateFilter::overdue) return TaskItem::isDuePast(*due, now);
  const auto [start, end] = dueDateFilterBoundsFor(filter, now);
  const DateTimeFields f = due->toLocal().fields();
  // Cut to local midnight before comparing: a deadline on Sunday at 23:30 counts as Sunday 00:00
  // and stays in this week, while Monday 00:00 equals the end and falls out.
  const DateTime day = DateTime::local(f.year, f.month, f.day);
  return !day.isBefore(start) && day.isBefore(end);
}

std::string taskDueDateFilterRangeLabel(const AppLocalizations& l10n, TaskDueDateFilter filter) {
  switch (filter) {
    case TaskDueDateFilter::overdue:
      return l10n.taskOverdue();
    case TaskDueDateFilter::today:
      return l10n.today();
    case TaskDueDateFilter::tomorrow:
      return l10n.tomorrowLabel();
    case TaskDueDateFilter::thisWeek:
      return l10n.thisWeek();
    case TaskDueDateFilter::nextWeek:
      return l10n.nextWeekLabel();
    case TaskDueDateFilter::thisMonth:
      return l10n.thisMonthLabel();
    case TaskDueDateFilter::nextMonth:
      return l10n.nextMonth();
  }
  return l10n.dueFilter();
}

std::string taskDueDateFilterDisplayLabel(const AppLocalizations& l10n,
                                          std::optional<TaskDueDateFilter> filter) {
  if (!filter) return l10n.dueFilter();
  if (*filter == TaskDueDateFilter::overdue) return l10n.taskOverdue();
  return l10n.dueRangeLabel(taskDueDateFilterRangeLabel(l10n, *filter));
}

}  // namespace quorvel
