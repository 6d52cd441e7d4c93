/*
 * Keeps tasks with their lists and tags in three store boxes and exchanges them with the server.
 * Reads, list and tag edits and the trash are mostly passed to records_; the code here adds task
 * creation, attachment files and the sync pass. init opens the boxes and has to come before work
 * on the records. A stored task is changed by copying it, editing the copy and putting that back.
 * synchronize uploads files, sends pending rows, then applies the reply, and it shares putTask and
 * the file helpers with the local edits.
 */
#include "app/repositories/tasks/tasks_repository.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/retention.h"
#include "app/common/uuid.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations_lookup.h"
#include "app/models/box_descriptor_of.h"
#include "app/models/copy_rules.h"
#include "app/repositories/module_exchange.h"
#include "app/repositories/module_list_edits.h"
#include "app/repositories/module_records.h"
#include "app/repositories/module_store_impl.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

const BoxDescriptor TasksRepository::kTasksBox = boxOf<TaskItem>("tasks");
const BoxDescriptor TasksRepository::kListsBox = boxOf<TaskList>("task_lists");
const BoxDescriptor TasksRepository::kTagsBox = boxOf<TaskTag>("task_tags");

namespace {

constexpr const char* kTasksOwner = "TasksRepository";

TasksResult tasksResultOf(bool found, const char* failure) {
  return found ? TasksResult::ok() : TasksResult::failure(failure);
}

}  // namespace

std::string defaultInboxListName() { return deviceLocalizations().inbox(); }

TasksRepository::TasksRepository(vurn::VurnImpl& store, ManagedFileService& files)
    : FileModuleRepository(store, files), records_(kTasksOwner) {}

TasksRepository::TasksRepository(std::unique_ptr<BackendApiService> api,
                                 std::unique_ptr<SyncFilesRepository> syncFiles,
                                 vurn::VurnImpl& store, ManagedFileService& files)
    : FileModuleRepository(std::move(api), std::move(syncFiles), store, files),
      records_(kTasksOwner) {}

Task<void> TasksRepository::init() {
  files_.init();
  records_.items.open(store_, kTasksBox);
  records_.lists.open(store_, kListsBox);
  records_.tags.open(store_, kTagsBox);
  // Older builds kept absolute paths; the stamps stay, nothing here is a user's change.
  for (const auto& task : allTasks()) {
    if (task->attachments.empty()) continue;
    auto normalized = co_await normalizedAttachments(task);
    if (normalized->attachments != task->attachments) putTask(normalized);
  }
}

std::vector<TaskPtr> TasksRepository::allTasks() const { return records_.items.all(); }

TaskPtr TasksRepository::getTask(const std::string& id) const { return records_.items.get(id); }
TaskListPtr TasksRepository::getList(const std::string& id) const { return records_.lists.get(id); }
TaskTagPtr TasksRepository::getTag(const std::string& id) const { return records_.tags.get(id); }

void TasksRepository::putTask(const std::shared_ptr<const TaskItem>& task) {
  records_.items.put(task);
}

// Deletes the local files but leaves the paths in the record, so the caller has to drop the record
// or clear the paths afterwards. An empty path means there is no local copy.
void TasksRepository::deleteFilesOf(const TaskItem& task) {
  for (const auto& file : task.attachments) {
    if (!file.filePath.empty()) files_.deleteFile(file.filePath);
  }
}

// The callback captures this and must not outlive the repository. It is handed to the operations
// that drop records, so the files can go while their paths are still known.
TasksRepository::Forget TasksRepository::forgettingFiles() {
  return [this](const TaskItem& task) { deleteFilesOf(task); };
}

// ---- Reads

std::vector<TaskPtr> TasksRepository::getAllTasks() const { return records_.liveItemsDatedFirst(); }

std::vector<TaskPtr> TasksRepository::getTasksForList(const std::string& listId) const {
  return records_.itemsOfList(listId);
}

std::vector<TaskPtr> TasksRepository::getTasksWithTags(
    const std::vector<std::string>& tagIds) const {
  return records_.itemsWithTags(tagIds);
}

std::vector<TaskPtr> TasksRepository::getTasksForProject(const std::string& projectId) const {
  return records_.itemsOfProject(projectId);
}

std::vector<TaskListPtr> TasksRepository::getLists() const { return records_.liveLists(); }

std::vector<TaskListPtr> TasksRepository::getArchivedLists() const {
  return records_.archivedLists();
}

std::vector<TaskTagPtr> TasksRepository::getTags() const { return records_.liveTags(); }

std::vector<TaskPtr> TasksRepository::getDeleted() const { return records_.trash(); }

// ---- Lists

TaskListPtr TasksRepository::createList(int64_t colorValue, const std::string& name) {
  return records_.createList(colorValue, name);
}

TasksResult TasksRepository::updateList(const TaskList& list) {
  records_.updateList(list);
  return TasksResult::ok();
}

TasksResult TasksRepository::deleteList(const std::string& listId) {
  return tasksResultOf(records_.deleteList(listId), "List not found");
}

TasksResult TasksRepository::leaveSharedList(const std::string& listId) {
  return tasksResultOf(records_.leaveSharedList(listId, forgettingFiles()), "List not found");
}

TasksResult TasksRepository::shareList(const std::string& listId, const std::string& email) {
  return tasksResultOf(records_.shareList(listId, email), "List not found");
}

TasksResult TasksRepository::unshareList(const std::string& listId, const std::string& email) {
  return tasksResultOf(records_.unshareList(listId, email), "List not found");
}

bool TasksRepository::setListArchived(const std::string& listId, bool archived) {
  return records_.setListArchived(listId, archived);
}

void TasksRepository::reorderLists(const std::vector<TaskListPtr>& lists) {
  records_.reorderLists(lists);
}

// ---- Tasks

int64_t TasksRepository::nextTaskSortOrder(const std::string& listId) {
  return records_.nextItemSortOrder(listId);
}

// Builds the record without storing it, and leaves sortOrder to the caller, as createTask does.
// The day text is derived from the due date, so the two agree from the start. now serves both
// stamps, so a new task has createdAt equal to updatedAt.
std::shared_ptr<TaskItem> TasksRepository::newTaskRecord(const std::string& listId,
                                                         const std::string& text,
                                                         const std::string& notes,
                                                         const NewTask& options,
                                                         const DateTime& now) {
  auto task = std::make_shared<TaskItem>();
  task->id = newUuidV4();
  task->listId = listId;
  task->text = text;
  task->notes = notes;
  task->dueDate = options.dueDate;
  task->dueDay = toDayStringIfDayOnly(options.dueDate);
  task->notifications = options.notifications;
  task->importance = options.importance;
  task->repeat = options.repeat;
  task->tagIds = options.tagIds;
  task->projectId = options.projectId;
  task->createdAt = now;
  task->updatedAt = now;
  return task;
}

TaskPtr TasksRepository::createTask(const std::string& listId, const std::string& text,
                                    const std::string& notes, const NewTask& options) {
  auto task = newTaskRecord(listId, text, notes, options, DateTime::now());
  task->sortOrder = nextTaskSortOrder(listId);
  putTask(task);
  return task;
}

// Keeps the cached orders in next_ right while other code writes to the box. If a list's next
// order is 8 and a task with order 10 is stored there, the entry rises to sortOrderAfter(10); a
// task with order 3 changes nothing. Lists not yet cached are skipped, since append computes
// theirs when first needed. The handler captures this, so the destructor has to disconnect it.
TasksRepository::Appender::Appender(TasksRepository& repository) : repository_(repository) {
  watching_ = repository.records_.items.box().watch([this](const vurn::BoxEvent& event) {
    const auto task = event.value ? event.value->as<TaskItem>() : nullptr;
    if (!task) return;
    if (auto next = next_.find(task->listId); next != next_.end()) {
      next->second = std::max(next->second, sortOrderAfter(task->sortOrder));
    }
  });
}

TasksRepository::Appender::~Appender() { watching_.disconnect(); }

void TasksRepository::Appender::append(const std::vector<std::shared_ptr<TaskItem>>& tasks) {
  for (const auto& task : tasks) {
    // The 0 is a placeholder, replaced below because added is true for a new entry. Later tasks of
    // the list count on from the cache: earlier ones of the same batch are not in the box yet, so
    // asking the store again would give them the same order.
    auto [next, added] = next_.try_emplace(task->listId, 0);
    // At the top the list is renumbered first.
    if (added || next->second >= kTopSortOrder) {
      next->second = repository_.nextTaskSortOrder(task->listId);
    }
    task->sortOrder = next->second;
    next->second = sortOrderAfter(next->second);
  }
  repository_.records_.items.putAll({tasks.begin(), tasks.end()});
}

std::vector<TaskPtr> TasksRepository::createTasks(const std::string& listId,
                                                  std::vector<TaskDraft> drafts) {
  std::vector<TaskPtr> created;
  if (drafts.empty()) return created;
  auto records = recordsOfList(allTasks(), listId);
  int64_t order = nextItemSortOrder(records, listId);
  // All of them below the top, or the list is renumbered first.
  if (order > kTopSortOrder - static_cast<int64_t>(drafts.size())) {
    order =
        orderForNewRecord(records, kTopSortOrder, [this](const auto& record) { putTask(record); });
  }
  const DateTime now = DateTime::now();
  created.reserve(drafts.size());
  for (auto& draft : drafts) {
    auto task = std::make_shared<TaskItem>();
    task->id = newUuidV4();
    task->listId = listId;
    task->text = std::move(draft.text);
    task->notes = std::move(draft.notes);
    task->subtasks = std::move(draft.subtasks);
    task->sortOrder = order++;
    task->createdAt = now;
    task->updatedAt = now;
    // The records are stored one by one, so a failure can leave a part behind. If the third of
    // five drafts fails, PartialTaskWrite carries the two stored tasks and the last two are not
    // tried; if the first fails, nothing was stored and the error passes unchanged.
    try {
      putTask(task);
    } catch (const std::exception& error) {
      if (created.empty()) throw;
      throw PartialTaskWrite(error.what(), std::move(created));
    }
    created.push_back(std::move(task));
  }
  return created;
}

Task<std::shared_ptr<TaskItem>> TasksRepository::normalizedAttachments(TaskPtr task) {
  // Works on a copy, so readers of the stored task see no half-converted paths while the awaits
  // are pending, and a failure leaves the stored task as it was. The result is not stored here.
  auto copy = std::make_shared<TaskItem>(*task);
  for (auto& file : copy->attachments) {
    if (file.filePath.empty()) continue;
    std::string id = file.id;
    std::string folder = kAttachmentFolder;
    std::string name = file.fileName;
    std::string path = file.filePath;
    file.filePath = co_await files_.normalizeStoredPath(std::move(id), std::move(folder),
                                                        std::move(name), std::move(path));
  }
  co_return copy;
}

Task<TasksResult> TasksRepository::updateTask(TaskPtr task) {
  auto normalized = co_await normalizedAttachments(std::move(task));
  putTask(normalized);
  co_return TasksResult::ok();
}

TasksResult TasksRepository::deleteTask(const std::string& taskId) {
  return tasksResultOf(records_.deleteItem(taskId), "Task not found");
}

void TasksRepository::reorderTasks(const std::vector<TaskPtr>& tasks) {
  records_.reorderItems(tasks);
}

// ---- Tags

TaskTagPtr TasksRepository::createTag(int64_t colorValue, const std::string& name) {
  return records_.createTag(colorValue, name);
}

TasksResult TasksRepository::updateTag(const TaskTag& tag) {
  records_.updateTag(tag);
  return TasksResult::ok();
}

TasksResult TasksRepository::deleteTag(const std::string& tagId) {
  return tasksResultOf(records_.deleteTag(tagId), "Tag not found");
}

// ---- Files and trash

void TasksRepository::attachLocalFile(const std::string& attachmentId,
                                      const std::string& storedPath, const std::string& taskId) {
  // An unknown task or attachment id is ignored. updatedAt stays as it is, because the local path
  // is not part of the row sent to the server.
  auto task = getTask(taskId);
  if (!task) return;
  auto copy = std::make_shared<TaskItem>(*task);
  for (auto& file : copy->attachments) {
    if (file.id != attachmentId) continue;
    file.filePath = storedPath;
    putTask(copy);
    return;
  }
}

bool TasksRepository::restoreDeleted(const std::string& taskId) {
  return records_.restoreDeleted(taskId);
}

bool TasksRepository::purgeDeleted(const std::string& taskId) {
  return records_.purgeDeleted(taskId, forgettingFiles());
}

void TasksRepository::pruneDeletedData(const DateTime& now) {
  records_.pruneDeletedData(now, forgettingFiles());
}

void TasksRepository::clearProjectReferences(const std::string& projectId) {
  records_.clearProjectReferences(projectId);
}

Task<void> TasksRepository::clearLocalData() {
  // init comes first so that the boxes are open even when nothing has used the repository yet. The
  // files are deleted before clear, as the records hold the paths needed to find them.
  co_await init();
  for (const auto& task : allTasks()) deleteFilesOf(*task);
  records_.clear();
}

// ---- Sync

size_t TasksRepository::pendingUploadCount() const { return countPendingSync(records_); }

Task<DateTime> TasksRepository::synchronize(std::string token, std::optional<DateTime> cursor,
                                            bool fullResync, SyncCancellationTest isCancelled,
                                            std::string tokenType) {
  ensureSyncNotCancelled(isCancelled);
  const ExchangeBounds bounds = syncPassBounds(isCancelled, kPagedSyncPassTimeLimit);
  // Uploads run before the rows are built, so a task sent in this pass already carries the storage
  // paths of its newly uploaded files.
  co_await uploadPendingAttachments(token, tokenType, bounds);

  OrderedJson collections = OrderedJson::object();
  collections["lists"] = pendingSyncRows(records_.lists, taskListToSyncRow);
  collections["tasks"] = pendingSyncRows(records_.items, taskToSyncRow);
  collections["tags"] = pendingSyncRows(records_.tags, taskTagToSyncRow);
  std::string path = kSyncPath;
  SyncReply reply =
      co_await exchangeSyncEnvelope(api(), std::move(path), std::move(collections), token, cursor,
                                    fullResync, isCancelled, tokenType, bounds);

  // Lists are applied before tasks, so a task row in the same reply is weighed against the record
  // as afterListRemoved left it.
  applyRemoteListRows(records_, reply.rows("lists"), taskListFromSyncRow, reply.marker, isCancelled,
                      [this](const TaskList& list, const TaskItem& task, const DateTime& now) {
                        return afterListRemoved(list, task, now);
                      });
  applyRemoteTagRows(records_, reply.rows("tags"), taskTagFromSyncRow, reply.marker, isCancelled);
  co_await applyRemoteTasks(reply.rows("tasks"), reply.marker, isCancelled);
  // A reply to a cursor leaves out unchanged records, so absence from it proves nothing; removal
  // is limited to a full resync and runs after the rows are applied. The cursor is returned at the
  // very end, so an exception on the way withholds it and the caller gets no newer one.
  if (fullResync) {
    ensureSyncNotCancelled(isCancelled);
    removeModuleRecordsAfterFullResync(records_, reply.rows("lists"), reply.rows("tags"),
                                       reply.rows("tasks"), forgettingFiles(), isCancelled);
  }
  co_return reply.cursor;
}

Task<void> TasksRepository::uploadPendingAttachments(std::string token, std::string tokenType,
                                                     ExchangeBounds bounds) {
  for (const auto& task : allTasks()) {
    // Deleted tasks and those with nothing pending are passed over. allTasks returned a vector of
    // its own, so the loop is not disturbed by puts made during the awaits.
    if (task->deletedAt || !hasPendingSync(*task)) continue;
    std::vector<PendingFileUpload> pending;
    for (const auto& file : task->attachments) {
      if (file.filePath.empty() || !file.storagePath.empty()) continue;
      pending.push_back({file.id, file.filePath, file.fileName});
    }
    if (pending.empty()) continue;
    UploadedFiles uploaded = co_await syncFiles_->uploadRecordFiles(
        token, std::move(pending), SyncFileModule::taskAttachments, task->id,
        "attachment upload failed for ", tokenType, bounds);
    if (uploaded.empty()) continue;
    // The upload may have taken minutes: patch the task as it is now, so an edit made meanwhile
    // is kept, and touch only the uploaded files' server fields.
    auto current = getTask(task->id);
    if (!current) continue;
    auto copy = std::make_shared<TaskItem>(*current);
    // Runs over the current attachments, so a file removed during the upload does not come back.
    for (auto& file : copy->attachments) takeUploadedFields(file, uploaded);
    putTask(copy);
  }
}

std::shared_ptr<TaskItem> TasksRepository::afterListRemoved(const TaskList& list,
                                                            const TaskItem& task,
                                                            const DateTime& now) {
  // The result is null when the task needs no change. tombstonedIfLive covers the deletion; for a
  // list that is not a shared copy that is all, and the files stay.
  std::shared_ptr<TaskItem> copy = tombstonedIfLive(task, now);
  if (!list.isSharedCopy()) return copy;
  // Another account took the list away: this device keeps no copies of its files.
  for (const auto& file : task.attachments) {
    if (file.filePath.empty()) continue;
    files_.deleteFile(file.filePath);
    // An already deleted task has no copy yet, so one is made at the first file that needs its
    // path cleared. A deleted task without local files therefore yields null.
    if (!copy) copy = std::make_shared<TaskItem>(task);
    for (auto& edited : copy->attachments) {
      if (edited.id == file.id) edited.filePath.clear();
    }
  }
  return copy;
}

Task<void> TasksRepository::applyRemoteTasks(const OrderedJson& rows, DateTime marker,
                                             SyncCancellationTest isCancelled) {
  if (!rows.is_array()) co_return;
  size_t markedForUpload = 0;
  for (const OrderedJson& row : rows) {
    if (!row.is_object()) continue;
    auto id = readSyncRowId(row);
    if (!id) continue;
    TaskPtr local = getTask(*id);
    auto task = taskFromSyncRow(row, marker, local.get());
    if (!shouldApplySyncRow(local.get(), *task, true)) continue;
    stampSyncedRow(*task, marker);
    // Counts rows, not files, and is limited per call; past the limit the rows are still stored,
    // but without the file check, so they are not marked.
    if (markedForUpload < kMaxRowsMarkedForReupload) {
      bool needsUpload = false;
      for (const auto& file : task->attachments) {
        if (!file.storagePath.empty() || file.filePath.empty()) continue;
        std::string storedPath = file.filePath;
        std::optional<std::string> anyHash;
        // No hash is given, so the question is whether the local file is there at all. One hit is
        // enough, since uploadPendingAttachments goes through the task's attachments again.
        if (co_await syncFiles_->isLocalFileCurrent(std::move(storedPath), std::move(anyHash))) {
          needsUpload = true;
          break;
        }
      }
      if (needsUpload) {
        // The server never got the file: pending again, so the next pass uploads it.
        task->updatedAt = updatedAtForReupload(*task->syncedAt);
        ++markedForUpload;
      }
    }
    // Asked again after the file checks, which may suspend, and before the put: a cancelled pass
    // stores no further row, while rows already put remain.
    ensureSyncNotCancelled(isCancelled);
    putTask(task);
  }
}

}  // namespace quorvel
