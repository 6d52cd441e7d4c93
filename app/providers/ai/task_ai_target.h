#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/repositories/ai/ai_result.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {

// What the task assistant tools need of the tasks holder: its reading of the due tasks and the
// selected list, and four writes, each followed by one reload and one notification.
class TaskAiTarget {
 public:
  virtual ~TaskAiTarget() = default;

  virtual std::vector<TaskPtr> dueToday() const = 0;
  // None while no list is selected (all tasks, a due range, a tag or a project).
  virtual TaskListPtr selectedList() const = 0;
  virtual std::vector<TaskPtr> tasksForList(const std::string& listId) const = 0;

  // New wording for the tasks named by id, ordered as the answer lists them.
  virtual Task<void> applyAiRewrite(std::vector<TaskPtr> before,
                                    std::vector<AiRewrittenTask> rewritten) = 0;
  // Writes the copies back as new versions (the undo of a rewrite).
  virtual Task<void> restoreTasksSnapshot(std::vector<TaskPtr> copies) = 0;
  // The created tasks in draft order.
  virtual Task<std::vector<TaskPtr>> createTasksFromAiDrafts(
      std::vector<AiGeneratedTaskDraft> drafts, TaskListPtr target) = 0;
  virtual void deleteTasksBatch(const std::vector<std::string>& ids) = 0;
};

}  // namespace quorvel
