/*
 * Turns the assistant's answers into task records in the repository. Rewrites and restores never
 * edit a record in place: each makes a copy, lifts its version above the stored one and hands it
 * to updateTask. A rewrite is built in full before its first write, while created and restored
 * tasks are written one after another, so a failure partway leaves the earlier ones stored.
 */
#include "app/providers/ai/task_ai_writes.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "app/common/uuid.h"

namespace quorvel {
namespace {

// A new version above the stored record as well as above the one it was made from: the stored
// record may have moved on (a rewrite that synced) while the copy was held.
void stampAbove(TaskItem& next, const TaskPtr& stored) {
  // For example, a copy at version 4 meeting a stored 6 gets the version after 6; an equal number
  // is raised too. With no stored record, or an older one, the copy keeps its own.
  if (stored && stored->version >= next.version)
    next.version = SyncStamp::nextVersion(stored->version);
}

}  // namespace

Task<std::vector<TaskPtr>> TaskAiWrites::createTasksFromDrafts(
    std::vector<AiGeneratedTaskDraft> drafts, TaskList target) {
  const DateTime now = DateTime::now();
  std::vector<TaskPtr> created;
  for (const AiGeneratedTaskDraft& draft : drafts) {
    TaskPtr task = repository_.createTask(target.id, draft.text, draft.notes, {});
    // createTask takes no subtasks, so they need a second write on a copy of the new task.
    if (!draft.subtasks.empty()) {
      std::vector<TaskSubtask> subtasks;
      for (const std::string& text : draft.subtasks) {
        TaskSubtask subtask;
        subtask.id = newUuidV4();
        subtask.text = text;
        // The size before the insertion gives the orders 0, 1, 2 and so on.
        subtask.sortOrder = static_cast<int64_t>(subtasks.size());
        subtask.createdAt = now;
        subtask.updatedAt = now;
        subtasks.push_back(std::move(subtask));
      }
      TaskCopyOptions options;
      options.subtasks = std::move(subtasks);
      TaskPtr withSubtasks = task->copyWith(options);
      co_await repository_.updateTask(withSubtasks);
      // Read back so that the caller gets the record as stored. If it is not found, the draft is
      // left out of the result, which can then be shorter than the drafts.
      task = repository_.getTask(withSubtasks->id);
    }
    if (task) created.push_back(std::move(task));
  }
  co_return created;
}

void TaskAiWrites::deleteTasks(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) repository_.deleteTask(id);
}

// Places the live subtasks named by the answer first, then the live ones it left out, then the
// deleted ones. With live A, B, C, deleted D and the answer C, A, the result is C at 0, A at 1, B
// at 2 and D as it was.
std::vector<TaskSubtask> TaskAiWrites::mergeRewrittenSubtasks(
    const std::vector<TaskSubtask>& subtasks, const std::vector<AiRewrittenSubtask>& rewritten,
    const DateTime& now) {
  std::vector<const TaskSubtask*> live;
  for (const TaskSubtask& subtask : subtasks) {
    if (!subtask.deletedAt) live.push_back(&subtask);
  }
  if (live.empty()) return subtasks;
  std::vector<TaskSubtask> merged;
  std::set<std::string> placed;
  for (size_t i = 0; i < rewritten.size(); ++i) {
    const std::string& id = rewritten[i].id;
    // When the answer names an id twice, the first entry wins.
    if (placed.contains(id)) continue;
    auto found = std::find_if(live.begin(), live.end(),
                              [&](const TaskSubtask* subtask) { return subtask->id == id; });
    // An id that matches no live subtask is skipped, so the answer can neither add a subtask nor
    // revive a deleted one.
    if (found == live.end()) continue;
    TaskSubtask next = **found;
    next.text = rewritten[i].text;
    next.sortOrder = static_cast<int64_t>(i);
    next.updatedAt = now;
    merged.push_back(std::move(next));
    placed.insert(id);
  }
  for (const TaskSubtask* subtask : live) {
    if (placed.contains(subtask->id)) continue;
    TaskSubtask next = *subtask;
    next.sortOrder = static_cast<int64_t>(merged.size());
    next.updatedAt = now;
    merged.push_back(std::move(next));
  }
  // Deleted subtasks are carried over unchanged, or the new version would lose the record of their
  // deletion.
  for (const TaskSubtask& subtask : subtasks) {
    if (subtask.deletedAt) merged.push_back(subtask);
  }
  return merged;
}

Task<bool> TaskAiWrites::applyRewrite(std::vector<TaskPtr> before,
                                      std::vector<AiRewrittenTask> rewritten) {
  if (before.empty() || rewritten.empty()) co_return false;
  std::map<std::string, TaskPtr> byId;
  for (const TaskPtr& task : before) {
    if (task) byId.emplace(task->id, task);
  }
  const DateTime now = DateTime::now();
  std::vector<std::shared_ptr<TaskItem>> built;
  for (size_t i = 0; i < rewritten.size(); ++i) {
    auto found = byId.find(rewritten[i].id);
    // A skipped entry still uses up its position: an answer of t2, unknown, t1 gives the orders 0
    // and 2, which keeps the sequence.
    if (found == byId.end()) continue;
    const TaskItem& task = *found->second;
    TaskCopyOptions options;
    options.text = rewritten[i].text;
    // Without notes in the answer the option stays unset, so the task's own notes remain.
    if (rewritten[i].notes) options.notes = *rewritten[i].notes;
    options.subtasks = mergeRewrittenSubtasks(task.subtasks, rewritten[i].subtasks, now);
    options.sortOrder = static_cast<int64_t>(i);
    auto next = task.copyWith(options);
    stampAbove(*next, repository_.getTask(next->id));
    built.push_back(std::move(next));
  }
  // Writing starts only now, so an exception while building leaves the store untouched. The
  // pointers are moved out, but the vector keeps its size and still tells below whether anything
  // was written.
  for (auto& task : built) co_await repository_.updateTask(std::move(task));
  co_return !built.empty();
}

Task<void> TaskAiWrites::restoreSnapshot(std::vector<TaskPtr> copies) {
  for (const TaskPtr& copy : copies) {
    if (!copy) continue;
    // A copy without options has the old content under a new version.
    auto next = copy->copyWith();
    stampAbove(*next, repository_.getTask(next->id));
    co_await repository_.updateTask(std::move(next));
  }
}

}  // namespace quorvel
