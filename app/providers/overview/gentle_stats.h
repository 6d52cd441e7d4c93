#pragma once

#include <vector>

#include <memory>

#include "app/models/event_item.h"
#include "app/models/note.h"
#include "app/models/task.h"

namespace quorvel {

// What the last seven days brought: tasks finished, notes written, events attended, and the open
// tasks whose deadline has passed (however long ago).
struct GentleStats {
  static constexpr int64_t kWeekSeconds = 604'800;

  int tasksDone = 0;
  int tasksOverdue = 0;
  int notesWritten = 0;
  int eventsAttended = 0;

  // Counted against the process clock's now; deleted items never count, nor a completed task
  // without a completion time.
  static GentleStats forWeek(const std::vector<std::shared_ptr<const EventItem>>& events,
                             const std::vector<std::shared_ptr<const Note>>& notes,
                             const std::vector<std::shared_ptr<const TaskItem>>& tasks);

  bool nothing() const {
    return tasksDone == 0 && tasksOverdue == 0 && notesWritten == 0 && eventsAttended == 0;
  }
  bool operator==(const GentleStats&) const = default;
};

}  // namespace quorvel
