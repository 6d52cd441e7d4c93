#pragma once

#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/repositories/ai/ai_result.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {

// The assistant's writes to the tasks store, for the tasks holder to run before its one reload and
// notification. Every write is a new version; an undo never brings an old version number back.
class TaskAiWrites {
 public:
  explicit TaskAiWrites(TasksRepository& repository) : repository_(repository) {}

  // Each draft a task at the end of the list (no project), with its subtasks.
  Task<std::vector<TaskPtr>> createTasksFromDrafts(std::vector<AiGeneratedTaskDraft> drafts,
                                                   TaskList target);
  // Tombstones the tasks, in order; unknown ids are skipped.
  void deleteTasks(const std::vector<std::string>& ids);
  // False when nothing was written. Entries for unknown ids are ignored; the tasks named take
  // the answer's order, with their live subtasks reworded and reordered (none added or removed).
  Task<bool> applyRewrite(std::vector<TaskPtr> before, std::vector<AiRewrittenTask> rewritten);
  // Each copy's content stored again, as a version above both the copy and the stored record, so
  // that the restored wording wins over the rewrite on every device.
  Task<void> restoreSnapshot(std::vector<TaskPtr> copies);

  // The merge of rewritten subtasks into a task's subtasks.
  static std::vector<TaskSubtask> mergeRewrittenSubtasks(
      const std::vector<TaskSubtask>& subtasks, const std::vector<AiRewrittenSubtask>& rewritten,
      const DateTime& now);

 private:
  TasksRepository& repository_;
};

}  // namespace quorvel
