/*
 * Takes one pass over each list against a single reading of the clock, so the four counts share
 * the same now and the same start of the window.
 */
#include "app/providers/overview/gentle_stats.h"

#include <chrono>

namespace quorvel {

GentleStats GentleStats::forWeek(const std::vector<std::shared_ptr<const EventItem>>& events,
                                 const std::vector<std::shared_ptr<const Note>>& notes,
                                 const std::vector<std::shared_ptr<const TaskItem>>& tasks) {
  const DateTime now = DateTime::now();
  const DateTime since = now.subtract(std::chrono::seconds(kWeekSeconds));
  GentleStats stats;
  for (const auto& task : tasks) {
    if (!task || task->deletedAt) continue;
    if (task->completed) {
      // Strictly after: a task completed exactly 604,800 seconds ago is left out.
      if (task->completedAt && task->completedAt->isAfter(since)) ++stats.tasksDone;
    } else if (task->dueDate && TaskItem::isDuePast(*task->dueDate, now)) {
      ++stats.tasksOverdue;
    }
  }
  for (const auto& note : notes) {
    if (note && !note->deletedAt && note->createdAt.isAfter(since)) ++stats.notesWritten;
  }
  for (const auto& event : events) {
    // An event counts only when it lies wholly inside the window; one still running, or begun
    // before the window, does not.
    if (event && !event->deletedAt && event->startAt.isAfter(since) && event->endAt.isBefore(now))
      ++stats.eventsAttended;
  }
  return stats;
}

}  // namespace quorvel
