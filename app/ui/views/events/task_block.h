#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/task.h"

namespace quorvel {

using TaskRecord = std::shared_ptr<const TaskItem>;

// A task dropped on the day timeline becomes an event of the task's estimated length.
struct TaskBlock {
  // The estimate when above 0 (at least 15 minutes), else an hour.
  static int lengthFor(const TaskItem& task);
  // The block start on `day` for a drop at `fraction` of the column height: snapped down to a
  // quarter hour and kept so that the block ends by midnight.
  static DateTime startForDrop(const DateTime& day, int lengthMinutes, double fraction);
  // The open, unplaced tasks due that day or overdue: overdue first, then higher importance,
  // due date, id.
  static std::vector<TaskRecord> schedulableFor(const std::set<std::string>& placedTaskIds,
                                                const DateTime& day,
                                                const std::vector<TaskRecord>& tasks,
                                                const DateTime& now);
};

}  // namespace quorvel
