// The writes of the tasks holder: each calls the repository, reloads and notifies once.

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>

#include "app/common/common_repository_exception.h"
#include "app/common/state/reorder.h"
#include "app/common/uuid.h"
#include "app/models/copy_rules.h"
#include "app/providers/list_holder_edits_impl.h"
#include "app/providers/list_module_holder_impl.h"
#include "app/providers/list_selection.h"
#include "app/providers/tasks/imported_tasks.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/repositories/view_preferences.h"

namespace quorvel {

namespace {

// Gives each text a new id and a position counted from 0 in the order of the texts; all of them
// share the one timestamp. No texts give an empty list.
std::vector<TaskSubtask> newSubtasks(const std::vector<std::string>& texts, const DateTime& now) {
  std::vector<TaskSubtask> subtasks;
  subtasks.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    TaskSubtask subtask;
    subtask.id = newUuidV4();
    subtask.text = texts[i];
    subtask.sortOrder = static_cast<int64_t>(i);
    subtask.createdAt = now;
    subtask.updatedAt = now;
    subtasks.push_back(std::move(subtask));
  }
  return subtasks;
}

// The rewritten texts land on the live subtasks they name, in the answer's order; live subtasks
// the answer left out follow; tombstones stay as they are. Nothing is created or deleted.
std::vector<TaskSubtask> mergeAiRewriteSubtasks(const TaskItem& task,
                                                const std::vector<AiSubtaskRewrite>& rewritten,
                                                const DateTime& now) {
  // These point into task.subtasks, so the task must stay alive and unchanged while the merge
  // runs; what goes into the result are copies.
  std::vector<const TaskSubtask*> live;
  for (const auto& subtask : task.subtasks) {
    if (!subtask.deletedAt) live.push_back(&subtask);
  }
  // With nothing live to rewrite, the list goes back as it is, and whatever entries the answer
  // holds are ignored.
  if (live.empty()) return task.subtasks;
  std::vector<TaskSubtask> merged;
  std::set<std::string> taken;
  for (size_t i = 0; i < rewritten.size(); ++i) {
    const auto& entry = rewritten[i];
    auto found = std::find_if(live.begin(), live.end(),
                              [&](const TaskSubtask* subtask) { return subtask->id == entry.id; });
    // An id that is not among the live subtasks is skipped. The insert runs only for a match, so
    // when the answer names a subtask twice, the first text wins.
    if (found == live.end() || !taken.insert(entry.id).second) continue;
    TaskSubtask subtask = **found;
    subtask.text = entry.text;
    subtask.sortOrder = static_cast<int64_t>(i);
    subtask.updatedAt = now;
    merged.push_back(std::move(subtask));
  }
  for (const TaskSubtask* original : live) {
    if (taken.contains(original->id)) continue;
    TaskSubtask subtask = *original;
    // With live subtasks milk, bread and eggs and an answer naming eggs then milk, merged holds
    // two entries here, so bread gets 2 and comes third.
    subtask.sortOrder = static_cast<int64_t>(merged.size());
    subtask.updatedAt = now;
    merged.push_back(std::move(subtask));
  }
  for (const auto& subtask : task.subtasks) {
    if (subtask.deletedAt) merged.push_back(subtask);
  }
  return merged;
}

}  // namespace

// ---- Tasks

TaskPtr TasksProvider::createTask(const std::string& listId, const std::string& text,
                                  NewTaskFields fields) {
  TasksRepository::NewTask options;
  options.dueDate = fields.dueDate;
  options.notifications = std::move(fields.notifications);
  options.importance = fields.importance;
  options.repeat = fields.repeat;
  options.tagIds = std::move(fields.tagIds);
  // A project given by the caller wins; otherwise the task joins the project selected at the
  // moment, if there is one.
  options.projectId = fields.projectId ? fields.projectId : selectedProjectId();
  auto task = repository_->createTask(listId, text, fields.notes, options);
  reloadAndNotify();
  return task;
}

// Only builds the record and stores nothing. The base comes from newTaskRecord, and the imported
// importance, completion and subtasks are laid over it in a copy; a single now stamps the task and
// its subtasks alike.
std::shared_ptr<TaskItem> importedTaskRecord(const std::string& listId, ImportedTask imported,
                                             const DateTime& now) {
  TasksRepository::NewTask fields;
  fields.dueDate = imported.dueDate;
  auto created =
      TasksRepository::newTaskRecord(listId, imported.title, imported.notes, fields, now);
  TaskCopyOptions options;
  options.importance = imported.importance;
  options.completed = imported.completed;
  options.subtasks = newSubtasks(imported.subtasks, now);
  auto task = created->copyWith(options);
  // The import's own completion time; a completed task without one keeps the time of import.
  if (!task->completed) {
    // An open task carries no completion time, even when the import names one.
    task->completedAt.reset();
  } else if (imported.completedAt) {
    task->completedAt = imported.completedAt;
  }
  return task;
}

Task<TaskPtr> TasksProvider::createTaskFromImport(std::string listId, ImportedTask imported) {
  auto task = importedTaskRecord(listId, std::move(imported), DateTime::now());
  // The temporary Appender is destroyed at the end of this statement, so its work is over before
  // the reload reads the store.
  TasksRepository::Appender(*repository_).append({task});
  reloadAndNotify();
  co_return task;
}

Task<std::vector<TaskPtr>> TasksProvider::createTasksFromAiDrafts(std::vector<AiTaskDraft> drafts,
                                                                  TaskListPtr target) {
  // One instant for the whole batch, so the subtasks of all drafts carry the same timestamps.
  const DateTime now = DateTime::now();
  std::vector<TasksRepository::TaskDraft> inputs;
  inputs.reserve(drafts.size());
  for (auto& draft : drafts) {
    inputs.push_back(
        {std::move(draft.text), std::move(draft.notes), newSubtasks(draft.subtasks, now)});
  }
  std::vector<TaskPtr> created;
  try {
    // The target list must not be null. The drafts were moved into inputs, so they cannot be used
    // again after this point.
    created = repository_->createTasks(target->id, std::move(inputs));
  } catch (const PartialTaskWrite&) {
    // The tasks stored before the failure are shown as well.
    reloadAndNotify();
    // Raised again so that the caller still learns of the failure. Other kinds of exception are
    // not caught here and pass without a reload.
    throw;
  }
  reloadAndNotify();
  co_return created;
}

Task<void> TasksProvider::updateTask(TaskPtr task) {
  co_await repository_->updateTask(std::move(task));
  reloadAndNotify();
}

void TasksProvider::deleteTask(const std::string& taskId) {
  repository_->deleteTask(taskId);
  reloadAndNotify();
}

void TasksProvider::deleteTasksBatch(const std::vector<std::string>& taskIds) {
  bool deleted = false;
  for (const auto& id : taskIds) {
    // A task deleted meanwhile keeps its own deletion: its place in the trash, no new version.
    TaskPtr task = repository_->getTask(id);
    // This also covers an id listed twice: by its second turn the task is already deleted and is
    // skipped.
    if (!task || task->deletedAt) continue;
    repository_->deleteTask(id);
    deleted = true;
  }
  // One reload serves the whole batch, and listeners hear nothing when no task was deleted.
  if (deleted) reloadAndNotify();
}

Task<void> TasksProvider::moveTaskToList(TaskPtr task, std::string listId) {
  // A move to the same list writes nothing; going on would send the task to the end of its own
  // list.
  if (task->listId == listId) co_return;
  TaskCopyOptions options;
  // After every task the target list has held, as a new task would be placed.
  options.sortOrder = repository_->nextTaskSortOrder(listId);
  auto copy = task->copyWith(options);
  // Set on the copy, so the record the caller holds, which may still be on view, keeps its old
  // list.
  copy->listId = std::move(listId);
  co_await repository_->updateTask(copy);
  reloadAndNotify();
}

Task<void> TasksProvider::setTaskBackgroundColor(TaskPtr task, std::optional<int64_t> colorKey) {
  TaskCopyOptions options;
  options.backgroundColorKey = colorKey;
  // An empty option leaves a field of the copy unchanged, so removing the colour needs this
  // separate flag.
  options.clearBackgroundColor = !colorKey.has_value();
  co_await repository_->updateTask(task->copyWith(options));
  reloadAndNotify();
}

Task<void> TasksProvider::toggleSubtaskCompleted(TaskPtr task, std::string subtaskId) {
  const DateTime now = DateTime::now();
  // Works on a copy of the list, as the given record is shared. An id that matches no subtask
  // flips nothing, yet the task is still written and reloaded.
  std::vector<TaskSubtask> subtasks = task->subtasks;
  for (auto& subtask : subtasks) {
    if (subtask.id != subtaskId) continue;
    subtask.completed = !subtask.completed;
    subtask.updatedAt = now;
  }
  TaskCopyOptions options;
  options.subtasks = std::move(subtasks);
  co_await repository_->updateTask(task->copyWith(options));
  reloadAndNotify();
}

void TasksProvider::reorderTasks(size_t from, size_t to) {
  // Both positions count within the list as shown, with the current filters and sort order
  // applied, so they must come from that same view. A start position beyond its end is ignored.
  std::vector<TaskPtr> order = activeTasks();
  if (from >= order.size()) return;
  moveEntry(order, from, to);
  reorderTasksInOrder(order);
}

void TasksProvider::reorderTasksInOrder(const std::vector<TaskPtr>& tasks) {
  // Switched to manual before the order is stored, since any other sort order would hide the new
  // positions. Set directly because setSortOrder would also notify on its own and end the assignee
  // filter. After a drag in a list sorted by date, the arrangement seen there becomes the manual
  // one.
  sortOrder_ = TaskSortOrder::manual;
  writeViewPreference(kTasksSortOrderKey, sortOrder_, preferences());
  storeOrder(tasks, [](TasksRepository& repository, const std::vector<TaskPtr>& placed) {
    repository.reorderTasks(placed);
  });
}

Task<void> TasksProvider::applyAiRewrite(std::vector<TaskPtr> before,
                                         std::vector<AiTaskRewrite> rewritten) {
  if (before.empty() || rewritten.empty()) co_return;
  std::map<std::string, TaskPtr> byId;
  // Looked up by id because the answer may come in another order than the tasks. If an id occurs
  // twice, the later record is used.
  for (const auto& task : before) byId[task->id] = task;
  const DateTime now = DateTime::now();
  std::vector<TaskPtr> built;
  for (size_t i = 0; i < rewritten.size(); ++i) {
    const auto& entry = rewritten[i];
    auto found = byId.find(entry.id);
    // An answer can only change tasks that were handed in; entries with unknown ids create
    // nothing.
    if (found == byId.end()) continue;
    const TaskItem& task = *found->second;
    TaskCopyOptions options;
    options.text = entry.text;
    options.notes = entry.notes;
    options.subtasks = mergeAiRewriteSubtasks(task, entry.subtasks, now);
    // The place in the answer becomes the manual position. A skipped entry leaves a gap, such as 0
    // then 2, which does not disturb the order.
    options.sortOrder = static_cast<int64_t>(i);
    built.push_back(task.copyWith(options));
  }
  if (built.empty()) co_return;
  // Every copy is built before the first write, and the single reload after the last one spares
  // listeners the steps in between.
  for (const auto& task : built) co_await repository_->updateTask(task);
  reloadAndNotify();
}

Task<void> TasksProvider::restoreTasksSnapshot(std::vector<TaskPtr> copies) {
  for (const auto& copy : copies) {
    // A plain copy, so that raising the version does not alter the caller's snapshot.
    auto restored = copy->copyWith();
    // Above the stored version, not the copy's: the copy's version + 1 is the rewrite's own
    // version, and a tie can lose against the rewrite at the next exchange.
    int64_t version = copy->version;
    // With a copy at version 4 and a stored task at 5, nextVersion is given 5. When the task is no
    // longer stored, the copy's own version is the base.
    if (auto stored = repository_->getTask(copy->id)) version = std::max(version, stored->version);
    restored->version = SyncStamp::nextVersion(version);
    co_await repository_->updateTask(restored);
  }
  reloadAndNotify();
}

// ---- Lists and tags

template class ListHolderEdits<TasksProvider>;

// ---- Attachment files

bool TasksProvider::holdsAttachmentFile(const TaskAttachment& attachment) {
  return files_->holdsSync(attachment.filePath);
}

std::optional<LocalFile> TasksProvider::lookupAttachmentFile(const TaskAttachment& attachment) {
  return files_->lookup(attachment.filePath, attachment.storagePath);
}

Task<std::optional<LocalFile>> TasksProvider::ensureAttachmentAvailable(
    TaskAttachment attachment, std::optional<std::string> token,
    DownloadCancellationTest isCancelled, DownloadProgress onProgress, std::string taskId,
    std::string tokenType) {
  if (auto local = lookupAttachmentFile(attachment)) co_return local;
  // Asked after the local lookup, because an attachment that was never uploaded can still have its
  // file on this device.
  if (attachment.storagePath.empty()) co_return std::nullopt;
  FetchedFile fetched = co_await files_->fetchReportingMissing(
      token, attachment.id, attachment.fileName, std::move(isCancelled),
      SyncFileModule::taskAttachments, std::move(onProgress), attachment.storagePath, tokenType);
  // Without a stored path there is nothing to record, but the fetched file is still handed to the
  // caller below.
  if (!fetched.storedPath.empty()) {
    repository_->attachLocalFile(attachment.id, fetched.storedPath, taskId);
    // The shown record learns the path too; nothing else changed, so no reload.
    const std::vector<TaskPtr> before = loaded_;
    // loaded_ is read only now, after the download, so it reflects changes made while waiting.
    // Records are shared, so the entry is replaced by an edited copy; before still holds the old
    // one, and notifySince can tell the two apart.
    for (auto& entry : loaded_) {
      if (entry->id != taskId) continue;
      entry = editedCopy(*entry, [&](TaskItem& edited) {
        for (auto& file : edited.attachments) {
          if (file.id == attachment.id) file.filePath = fetched.storedPath;
        }
      });
    }
    notifySince(before);
  }
  co_return fetched.file;
}

}  // namespace quorvel
