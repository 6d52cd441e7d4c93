/*
 * Calculates how a task fits into a day as a timed block: the length comes first, since the start
 * depends on it to keep the end within the day, and a filter picks the tasks that can still be
 * placed.
 */
#include "app/ui/views/events/task_block.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

bool isOverdueAt(const TaskItem& task, const DateTime& now) {
  return task.dueDate.has_value() && TaskItem::isDuePast(*task.dueDate, now);
}

}  // namespace

int TaskBlock::lengthFor(const TaskItem& task) {
  if (!task.estimateMinutes || *task.estimateMinutes <= 0) return 60;
  return static_cast<int>(std::clamp<int64_t>(*task.estimateMinutes, 15, 100'000));
}

DateTime TaskBlock::startForDrop(const DateTime& day, int lengthMinutes, double fraction) {
  // clamp() would let NaN through, and rounding NaN to an integer has no defined result.
  const double share = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  int minutes = static_cast<int>(std::lround(share * 24 * 60));
  // Integer division drops the remainder: a fraction of 0.48 gives 691 minutes, then 690, which is
  // 11:30. A block of 60 minutes starts at 1380 at the latest.
  minutes = minutes / 15 * 15;
  minutes = std::clamp(minutes, 0, std::max(0, 1440 - lengthMinutes));
  const auto f = day.toLocal().fields();
  return DateTime::local(f.year, f.month, f.day, 0, minutes);
}

std::vector<TaskRecord> TaskBlock::schedulableFor(const std::set<std::string>& placedTaskIds,
                                                  const DateTime& day,
                                                  const std::vector<TaskRecord>& tasks,
                                                  const DateTime& now) {
  const auto f = day.toLocal().fields();
  const DateTime midnight = DateTime::local(f.year, f.month, f.day);
  // Built from calendar fields, not by adding 24 hours, so a day with a clock change keeps its
  // true end.
  const DateTime nextMidnight = DateTime::local(f.year, f.month, f.day + 1);
  std::vector<TaskRecord> kept;
  for (const auto& task : tasks) {
    if (task->deletedAt || task->completed || placedTaskIds.contains(task->id) || !task->dueDate) {
      continue;
    }
    const DateTime& due = *task->dueDate;
    const bool onDay = !due.isBefore(midnight) && due.isBefore(nextMidnight);
    if (onDay || isOverdueAt(*task, now)) kept.push_back(task);
  }
  // The id as last key makes the order independent of the input order.
  std::sort(kept.begin(), kept.end(), [&](const TaskRecord& a, const TaskRecord& b) {
    const bool overdueA = isOverdueAt(*a, now);
    const bool overdueB = isOverdueAt(*b, now);
    if (overdueA != overdueB) return overdueA;
    if (a->importance != b->importance) return a->importance > b->importance;
    if (const int c = a->dueDate->compareTo(*b->dueDate); c != 0) return c < 0;
    return a->id < b->id;
  });
  return kept;
}

}  // namespace quorvel
