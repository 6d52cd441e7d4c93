/*
 * Lets the assistant tools work on the tasks holder through the TaskAiTarget interface. The reads,
 * the restore and the batch deletion are passed straight on, while rewrites and drafts are first
 * turned into the holder's own input types. Nothing is kept between calls.
 */
#include "app/providers/ai/tasks_provider_ai_target.h"

#include <utility>

#include "app/providers/tasks/tasks_provider.h"

namespace quorvel {

std::vector<TaskPtr> TasksProviderAiTarget::dueToday() const { return tasks_.dueToday(); }

TaskListPtr TasksProviderAiTarget::selectedList() const { return tasks_.selectedList(); }

std::vector<TaskPtr> TasksProviderAiTarget::tasksForList(const std::string& listId) const {
  return tasks_.tasksForList(listId);
}

Task<void> TasksProviderAiTarget::applyAiRewrite(std::vector<TaskPtr> before,
                                                 std::vector<AiRewrittenTask> rewritten) {
  std::vector<AiTaskRewrite> inputs;
  inputs.reserve(rewritten.size());
  // The entries are the coroutine's own copy, so their strings can be moved out. Their order is
  // kept, because the tasks take the order of the answer.
  for (auto& entry : rewritten) {
    AiTaskRewrite input;
    input.id = std::move(entry.id);
    input.text = std::move(entry.text);
    input.notes = std::move(entry.notes);
    input.subtasks.reserve(entry.subtasks.size());
    for (auto& subtask : entry.subtasks) {
      // The braces fill the members by position: the id first, then the text.
      input.subtasks.push_back({std::move(subtask.id), std::move(subtask.text)});
    }
    inputs.push_back(std::move(input));
  }
  co_await tasks_.applyAiRewrite(std::move(before), std::move(inputs));
}

Task<void> TasksProviderAiTarget::restoreTasksSnapshot(std::vector<TaskPtr> copies) {
  co_await tasks_.restoreTasksSnapshot(std::move(copies));
}

Task<std::vector<TaskPtr>> TasksProviderAiTarget::createTasksFromAiDrafts(
    std::vector<AiGeneratedTaskDraft> drafts, TaskListPtr target) {
  std::vector<AiTaskDraft> inputs;
  inputs.reserve(drafts.size());
  for (auto& draft : drafts) {
    // Filled by position as well, so text, notes and subtasks must stay in the order in which
    // AiTaskDraft declares them.
    inputs.push_back({std::move(draft.text), std::move(draft.notes), std::move(draft.subtasks)});
  }
  co_return co_await tasks_.createTasksFromAiDrafts(std::move(inputs), std::move(target));
}

void TasksProviderAiTarget::deleteTasksBatch(const std::vector<std::string>& ids) {
  tasks_.deleteTasksBatch(ids);
}

}  // namespace quorvel
