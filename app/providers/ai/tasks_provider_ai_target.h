/*
 * Declares the adapter between the assistant tools' view of the tasks and the tasks holder itself.
 */
#pragma once

#include <string>
#include <vector>

#include "app/providers/ai/task_ai_target.h"

namespace quorvel {

// A forward declaration is enough for a reference member, so users of this header do not pull in
// the holder's own header.
class TasksProvider;

// The tasks holder as the assistant tools see it; the answers' types become the holder's inputs.
class TasksProviderAiTarget : public TaskAiTarget {
 public:
  explicit TasksProviderAiTarget(TasksProvider& tasks) : tasks_(tasks) {}

  std::vector<TaskPtr> dueToday() const override;
  TaskListPtr selectedList() const override;
  std::vector<TaskPtr> tasksForList(const std::string& listId) const override;
  Task<void> applyAiRewrite(std::vector<TaskPtr> before,
                            std::vector<AiRewrittenTask> rewritten) override;
  Task<void> restoreTasksSnapshot(std::vector<TaskPtr> copies) override;
  Task<std::vector<TaskPtr>> createTasksFromAiDrafts(std::vector<AiGeneratedTaskDraft> drafts,
                                                     TaskListPtr target) override;
  void deleteTasksBatch(const std::vector<std::string>& ids) override;

 private:
  // Not owned: the holder must outlive this adapter and also a pending card whose undo calls
  // through it.
  TasksProvider& tasks_;
};

}  // namespace quorvel
