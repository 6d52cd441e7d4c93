#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/cancellation.h"
#include "app/repositories/portability/task_import.h"
#include "app/common/state/record_changes.h"
#include "app/providers/list_module_holder.h"
#include "app/providers/tasks/task_inputs.h"
#include "app/providers/tasks/task_view_options.h"
#include "app/repositories/synced_file_access.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {

class PreferenceStore;
class ProjectsProvider;
class SyncModuleHolder;

inline constexpr std::string_view kTasksSelectedListKey = "tasks_selected_list_id";

// The state of the tasks module: lists, tags, the tasks of the current scope (the selected
// project, a due-date filter, a tag filter or the selected list, tried in that order) and the
// view choices, and every change to tasks, lists and tags. A mutation calls the repository,
// reloads and notifies once (with the tasks of the scope added, changed or removed); failures
// propagate without a reload. UI thread only; it lives for the whole process.
class TasksProvider : public ListModuleHolder<TasksProvider, TasksRepository, TaskItem> {
 public:
  static constexpr int64_t kDefaultListColor = 0xFF3989FF;
  static constexpr std::string_view kSelectedListKey = kTasksSelectedListKey;
  // How long a completed task stays among the active ones.
  static constexpr std::chrono::seconds kRecentlyCompletedFor{2};

  // Null arguments: a repository over the process-wide store, the process-wide preferences and a
  // file access over the managed files.
  explicit TasksProvider(std::unique_ptr<TasksRepository> repository = nullptr,
                         PreferenceStore* preferences = nullptr,
                         std::unique_ptr<SyncedFileAccess> files = nullptr);
  ~TasksProvider() override;

  // ---- Read side (the lists, tags, selection and project scope: ListModuleHolder)
  // The tasks of the scope as last read, before filters and sorting.
  const std::vector<TaskPtr>& loadedTasks() const { return loaded_; }
  // The scope after the due-date and assignee filters, sorted; completed ones included.
  std::vector<TaskPtr> tasks() const;
  // Open tasks and those completed in the last two seconds.
  std::vector<TaskPtr> activeTasks() const;
  std::vector<TaskPtr> completedTasks() const;
  // Both of the above from one pass over the scope.
  struct SplitTasks {
    std::vector<TaskPtr> active;
    std::vector<TaskPtr> completed;
  };
  SplitTasks splitTasks() const;
  // activeTasks().size(), without gathering or sorting them.
  std::size_t activeCount() const;
  std::vector<TaskPtr> allTasks() const;
  std::vector<TaskPtr> tasksForList(const std::string& listId) const;
  std::vector<TaskPtr> dueToday() const;
  const std::optional<TaskDueDateFilter>& dueDateFilter() const { return dueDateFilter_; }
  TaskSortOrder sortOrder() const { return sortOrder_; }
  TaskViewLayout viewLayout() const { return viewLayout_; }
  bool showCompleted() const { return showCompleted_; }
  // Negative: collapse every task with subtasks; positive: expand. Each call gives a new value.
  int64_t subtaskExpansionSignal() const { return subtaskExpansionSignal_; }
  const std::set<std::string>& recentlyCompletedIds() const { return recentlyCompletedIds_; }
  const std::optional<std::string>& accountEmail() const { return accountEmail_; }
  // A signed-in account and a selected list shared by or with it.
  bool canFilterByAssignee() const;
  bool assignedToMeOnly() const { return assignedToMeOnly_ && canFilterByAssignee(); }
  void setAssignedToMeOnly(bool value);

  // ---- Start, bindings, scope and view choices
  Task<void> init(bool createDefaultIfEmpty = true);
  void bindAccountEmail(std::optional<std::string> email);

  void selectList(std::optional<std::string> listId);
  void selectTagFilter(std::vector<std::string> tagIds);
  // None leaves every task of the module in view.
  void selectDueDateFilter(std::optional<TaskDueDateFilter> filter);
  void setSortOrder(TaskSortOrder order);
  void setViewLayout(TaskViewLayout layout);
  void toggleShowCompleted();
  void collapseAll();
  void expandAll();

  // ---- Sync, trash and wipe
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled, std::string tokenType = "Bearer");

  // ModuleDataHolder.
  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;

  // ---- Completion (none when done; the open blocking task when completing is refused)
  Task<TaskPtr> toggleTaskCompleted(TaskPtr task);
  Task<TaskPtr> setTaskStatus(TaskPtr task, TaskStatus status);
  // The open live task that `task` waits for, or none.
  TaskPtr blockerFor(const TaskItem& task) const;
  // Whether `candidate` may become the task's blocking task: never itself, never a task that
  // (through any number of links) already waits for it.
  bool canBlock(const TaskItem& task, const TaskItem& candidate) const;

  // ---- Tasks
  TaskPtr createTask(const std::string& listId, const std::string& text, NewTaskFields fields = {});
  Task<TaskPtr> createTaskFromImport(std::string listId, ImportedTask imported);
  // The caller keeps the answer to undo with deleteTasksBatch.
  Task<std::vector<TaskPtr>> createTasksFromAiDrafts(std::vector<AiTaskDraft> drafts,
                                                     TaskListPtr target);
  Task<void> updateTask(TaskPtr task);
  void deleteTask(const std::string& taskId);
  // Tombstones the live ones of these tasks; missing and already deleted ones are skipped.
  void deleteTasksBatch(const std::vector<std::string>& taskIds);
  Task<void> moveTaskToList(TaskPtr task, std::string listId);
  Task<void> setTaskBackgroundColor(TaskPtr task, std::optional<int64_t> colorKey);
  Task<void> toggleSubtaskCompleted(TaskPtr task, std::string subtaskId);
  // A drag within activeTasks: `to` is the gap the task is dropped in.
  void reorderTasks(size_t from, size_t to);
  void reorderTasksInOrder(const std::vector<TaskPtr>& tasks);
  Task<void> applyAiRewrite(std::vector<TaskPtr> before, std::vector<AiTaskRewrite> rewritten);
  // The undo of a rewrite: each copy's content at a version above the stored one.
  Task<void> restoreTasksSnapshot(std::vector<TaskPtr> copies);

  // ---- Lists and tags: ListHolderEdits

  // ---- Attachment files
  bool holdsAttachmentFile(const TaskAttachment& attachment);
  std::optional<LocalFile> lookupAttachmentFile(const TaskAttachment& attachment);
  // The local copy, fetched when this device has none; none when the file was never uploaded.
  // A file the server no longer has is reported missing and the failure raised again.
  Task<std::optional<LocalFile>> ensureAttachmentAvailable(TaskAttachment attachment,
                                                           std::optional<std::string> token,
                                                           DownloadCancellationTest isCancelled,
                                                           DownloadProgress onProgress,
                                                           std::string taskId,
                                                           std::string tokenType = "Bearer");

 private:
  friend class ListHolderEdits<TasksProvider>;
  friend class ListModuleHolder<TasksProvider, TasksRepository, TaskItem>;

  static constexpr auto kReadForProject = &TasksRepository::getTasksForProject;
  static constexpr auto kReadWithTags = &TasksRepository::getTasksWithTags;
  static constexpr auto kReadAll = &TasksRepository::getAllTasks;
  static constexpr auto kReadForList = &TasksRepository::getTasksForList;

  // Each task of the scope that passes the due-date and assignee filters, unsorted.
  template <typename Visit>
  void forEachInScope(Visit visit) const;
  bool showsAsActive(const TaskItem& task) const;
  // A list choice also ends the due-date filter.
  void resetFilters();
  // A change of project also ends the assignee filter.
  void handleProjectsChanged();
  void markRecentlyCompleted(const std::string& id);
  TaskPtr storedOrGiven(const TaskPtr& task) const;

  std::unique_ptr<SyncedFileAccess> files_;
  std::optional<std::string> lastProjectId_;

  std::optional<TaskDueDateFilter> dueDateFilter_;
  TaskSortOrder sortOrder_ = TaskSortOrder::manual;
  TaskViewLayout viewLayout_ = TaskViewLayout::list;
  bool showCompleted_ = true;
  int64_t subtaskExpansionSignal_ = 0;
  std::set<std::string> recentlyCompletedIds_;
  std::optional<std::string> accountEmail_;
  bool assignedToMeOnly_ = false;
  // Cancels the timers of recent completions when the holder goes.
  CancellationToken lifetime_;
};

extern template class ListHolderEdits<TasksProvider>;
extern template class ListModuleHolder<TasksProvider, TasksRepository, TaskItem>;

// The tasks exchange as the sync engine runs it ("tasks").
std::shared_ptr<SyncModuleHolder> tasksSyncModule(TasksProvider& tasks);

}  // namespace quorvel
