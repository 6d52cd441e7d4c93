// Completing, reopening and moving tasks between board states; blocking links.

#include <unordered_set>
#include <utility>

#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/providers/tasks/task_recurrence.h"
#include "app/providers/tasks/tasks_provider.h"

namespace quorvel {

namespace {

// Cancelled with the holder, so no timer outlives it.
Task<void> forgetCompletionLater(CancellationToken lifetime, std::function<void()> forget) {
  co_await delay(TasksProvider::kRecentlyCompletedFor, lifetime);
  forget();
}

}  // namespace

TaskPtr TasksProvider::blockerFor(const TaskItem& task) const {
  if (!task.blockedByTaskId || task.blockedByTaskId->empty()) return nullptr;
  auto blocker = repository_->getTask(*task.blockedByTaskId);
  // A blocking task in the trash, gone or done blocks nothing.
  if (!blocker || blocker->deletedAt || blocker->completed) return nullptr;
  return blocker;
}

bool TasksProvider::canBlock(const TaskItem& task, const TaskItem& candidate) const {
  if (candidate.id == task.id) return false;
  // The whole chain is followed, however long: a step limit would let a longer chain close a
  // cycle. A chain that loops without passing the task ends the walk.
  std::unordered_set<std::string> seen;
  std::string current = candidate.id;
  while (seen.insert(current).second) {
    auto link = repository_->getTask(current);
    if (!link || link->deletedAt) return true;
    const auto& next = link->blockedByTaskId;
    if (!next || next->empty()) return true;
    if (*next == task.id) return false;
    current = *next;
  }
  return true;
}

void TasksProvider::markRecentlyCompleted(const std::string& id) {
  recentlyCompletedIds_.insert(id);
  spawn(forgetCompletionLater(lifetime_,
                              [this, id] {
                                recentlyCompletedIds_.erase(id);
                                notifyListeners();
                              }),
        "forgetting a completed task");
}

Task<TaskPtr> TasksProvider::toggleTaskCompleted(TaskPtr task) {
  if (!task->completed) {
    if (auto blocker = blockerFor(*task)) co_return blocker;
    if (auto moved = TaskRecurrence::rollForward(*task)) {
      co_await repository_->updateTask(moved);
      reloadAndNotify();
      co_return nullptr;
    }
  }
  TaskCopyOptions options;
  options.completed = !task->completed;
  auto copy = task->copyWith(options);
  co_await repository_->updateTask(copy);
  RecordChanges changes = reload();
  if (copy->completed) {
    markRecentlyCompleted(copy->id);
  } else {
    recentlyCompletedIds_.erase(copy->id);
  }
  notifyListeners(changes);
  co_return nullptr;
}

Task<TaskPtr> TasksProvider::setTaskStatus(TaskPtr task, TaskStatus status) {
  if (task->status == status) co_return nullptr;
  if (status == TaskStatus::done) co_return co_await toggleTaskCompleted(std::move(task));
  TaskCopyOptions options;
  options.status = status;
  co_await repository_->updateTask(task->copyWith(options));
  reloadAndNotify();
  co_return nullptr;
}

}  // namespace quorvel
