#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/common/time/date_time.h"

namespace quorvel {

class AppLocalizations;

// Stored by name in "tasks_view_layout".
enum class TaskViewLayout { list, tiles, cards, grid, board };
// Stored by name in "tasks_sort_order".
enum class TaskSortOrder {
  manual,
  dueDateAsc,
  dueDateDesc,
  alphaAsc,
  alphaDesc,
  addedAsc,
  addedDesc
};
enum class TaskDueDateFilter { overdue, today, tomorrow, thisWeek, nextWeek, thisMonth, nextMonth };

inline constexpr std::array kTaskViewLayouts = {TaskViewLayout::list, TaskViewLayout::tiles,
                                                TaskViewLayout::cards, TaskViewLayout::grid,
                                                TaskViewLayout::board};
inline constexpr std::array kTaskSortOrders = {
    TaskSortOrder::manual,    TaskSortOrder::dueDateAsc, TaskSortOrder::dueDateDesc,
    TaskSortOrder::alphaAsc,  TaskSortOrder::alphaDesc,  TaskSortOrder::addedAsc,
    TaskSortOrder::addedDesc,
};
inline constexpr std::array kTaskDueDateFilters = {
    TaskDueDateFilter::overdue,   TaskDueDateFilter::today,    TaskDueDateFilter::tomorrow,
    TaskDueDateFilter::thisWeek,  TaskDueDateFilter::nextWeek, TaskDueDateFilter::thisMonth,
    TaskDueDateFilter::nextMonth,
};

std::string_view name(TaskViewLayout layout);
std::string_view name(TaskSortOrder order);
std::string_view name(TaskDueDateFilter filter);

// The local days [start, end) a due-date filter covers at `now` (overdue has no range: it answers
// the day of now twice).
std::pair<DateTime, DateTime> dueDateFilterBoundsFor(TaskDueDateFilter filter, const DateTime& now);
// Overdue: the deadline has passed (a date without a time lasts the whole day); any other
// filter: the local day of the due date lies in the filter's range.
bool matchesDueDateFilterAt(const std::optional<DateTime>& due, TaskDueDateFilter filter,
                            const DateTime& now);

// "Due", "Overdue", or "Due " and the range ("Due This week").
std::string taskDueDateFilterDisplayLabel(const AppLocalizations& l10n,
                                          std::optional<TaskDueDateFilter> filter);
std::string taskDueDateFilterRangeLabel(const AppLocalizations& l10n, TaskDueDateFilter filter);

}  // namespace quorvel
