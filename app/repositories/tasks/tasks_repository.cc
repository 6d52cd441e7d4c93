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
#include "app/repositories/module_list_edits.h"
#include "app/repositories/module_records.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

const BoxDescriptor TasksRepository::kTasksBox = boxOf<TaskItem>("tasks");
const BoxDescriptor TasksRepository::kListsBox = boxOf<TaskList>("task_lists");
const BoxDescriptor TasksRepository::kTagsBox = boxOf<TaskTag>("task_tags");

namespace {

template <typename R>
std::shared_ptr<const R> recordIn(const vurn::BoxImpl& box, const std::string& id) {
  return box.getAs<R>(id);
}

// Upload and transfer failures name the failure, never the request: the texts of transport
// errors may carry signed addresses.
std::string describeFailure(const std::exception& error) {
  if (const auto* backend = dynamic_cast<const CommonRepositoryException*>(&error)) {
    return backend->keyOrMessage();
  }
  return "transfer failed";
}

}  // namespace

std::string defaultInboxListName() { return deviceLocalizations().inbox(); }

TasksRepository::TasksRepository(vurn::VurnImpl& store, ManagedFileService& files)
    : store_(store), files_(files), syncFiles_(std::make_unique<SyncFilesRepository>(files)) {}

TasksRepository::TasksRepository(std::unique_ptr<BackendApiService> api,
                                 std::unique_ptr<SyncFilesRepository> syncFiles,
                                 vurn::VurnImpl& store, ManagedFileService& files)
    : CommonRepository(std::move(api)),
      store_(store),
      files_(files),
      syncFiles_(std::move(syncFiles)) {}

Task<void> TasksRepository::init() {
  files_.init();
  tasks_ = &store_.openBox<TaskItem>(kTasksBox.name);
  lists_ = &store_.openBox<TaskList>(kListsBox.name);
  tags_ = &store_.openBox<TaskTag>(kTagsBox.name);
  // Older builds kept absolute paths; the stamps stay, nothing here is a user's change.
  for (const auto& task : allTasks()) {
    if (task->attachments.empty()) continue;
    auto normalized = co_await normalizedAttachments(task);
    if (normalized->attachments != task->attachments) putTask(normalized);
  }
}

vurn::BoxImpl& TasksRepository::tasksBox() const {
  if (tasks_ == nullptr) throw std::logic_error("TasksRepository used before init().");
  return *tasks_;
}
vurn::BoxImpl& TasksRepository::listsBox() const {
  if (lists_ == nullptr) throw std::logic_error("TasksRepository used before init().");
  return *lists_;
}
vurn::BoxImpl& TasksRepository::tagsBox() const {
  if (tags_ == nullptr) throw std::logic_error("TasksRepository used before init().");
  return *tags_;
}

std::vector<TaskPtr> TasksRepository::allTasks() const { return recordsOf<TaskItem>(tasksBox()); }
std::vector<TaskListPtr> TasksRepository::allLists() const {
  return recordsOf<TaskList>(listsBox());
}
std::vector<TaskTagPtr> TasksRepository::allTags() const { return recordsOf<TaskTag>(tagsBox()); }

TaskPtr TasksRepository::getTask(const std::string& id) const {
  return recordIn<TaskItem>(tasksBox(), id);
}
TaskListPtr TasksRepository::getList(const std::string& id) const {
  return recordIn<TaskList>(listsBox(), id);
}
TaskTagPtr TasksRepository::getTag(const std::string& id) const {
  return recordIn<TaskTag>(tagsBox(), id);
}

void TasksRepository::putTask(const std::shared_ptr<const TaskItem>& task) {
  tasksBox().put(task->id, vurn::Value::object(task));
}
void TasksRepository::putList(const std::shared_ptr<const TaskList>& list) {
  listsBox().put(list->id, vurn::Value::object(list));
}
void TasksRepository::putTag(const std::shared_ptr<const TaskTag>& tag) {
  tagsBox().put(tag->id, vurn::Value::object(tag));
}

void TasksRepository::deleteFilesOf(const TaskItem& task) {
  for (const auto& file : task.attachments) {
    if (!file.filePath.empty()) files_.deleteFile(file.filePath);
  }
}

// ---- Reads

std::vector<TaskPtr> TasksRepository::getAllTasks() const { return liveDatedFirst(allTasks()); }

std::vector<TaskPtr> TasksRepository::getTasksForList(const std::string& listId) const {
  return liveBySortOrder(allTasks(), [&](const TaskItem& task) { return task.listId == listId; });
}

std::vector<TaskPtr> TasksRepository::getTasksWithTags(
    const std::vector<std::string>& tagIds) const {
  const std::set<std::string> wanted(tagIds.begin(), tagIds.end());
  return liveBySortOrder(allTasks(),
                         [&](const TaskItem& task) { return carriesAnyTag(task, wanted); });
}

std::vector<TaskPtr> TasksRepository::getTasksForProject(const std::string& projectId) const {
  return liveBySortOrder(allTasks(),
                         [&](const TaskItem& task) { return task.projectId == projectId; });
}

std::vector<TaskListPtr> TasksRepository::getLists() const {
  return activeListsBySortOrder(allLists());
}

std::vector<TaskListPtr> TasksRepository::getArchivedLists() const {
  if (lists_ == nullptr || !store_.isBoxOpen(kListsBox.name)) return {};
  return archivedListsNewestFirst(allLists());
}

std::vector<TaskTagPtr> TasksRepository::getTags() const { return liveTagsByName(allTags()); }

bool TasksRepository::isRevokedSharedList(const std::string& listId) const {
  auto list = getList(listId);
  return list && list->deletedAt && list->isSharedCopy();
}

std::vector<TaskPtr> TasksRepository::getDeleted() const {
  std::vector<TaskPtr> tasks;
  for (auto& task : allTasks()) {
    if (task->deletedAt && !isRevokedSharedList(task->listId)) tasks.push_back(std::move(task));
  }
  newestDeletionFirst(tasks);
  return tasks;
}

// ---- Lists

int64_t TasksRepository::newListSortOrder() {
  auto lists = allLists();
  return orderForNewRecord(lists, nextListSortOrder(lists),
                           [this](const auto& list) { putList(list); });
}

TaskListPtr TasksRepository::createList(int64_t colorValue, const std::string& name) {
  const DateTime now = DateTime::now();
  auto list = std::make_shared<TaskList>();
  list->id = newUuidV4();
  list->name = name;
  list->colorValue = colorValue;
  list->sortOrder = newListSortOrder();
  list->createdAt = now;
  list->updatedAt = now;
  putList(list);
  return list;
}

TasksResult TasksRepository::updateList(const TaskList& list) {
  putList(touchedCopy(list, [](TaskList&) {}));
  return TasksResult::ok();
}

TasksResult TasksRepository::deleteList(const std::string& listId) {
  auto list = getList(listId);
  if (!list) return TasksResult::failure("List not found");
  const DateTime now = DateTime::now();
  putList(touchedCopy(
      *list, [&](TaskList& copy) { copy.deletedAt = now; }, now));
  for (const auto& task : allTasks()) {
    if (task->listId != listId || task->deletedAt) continue;
    putTask(touchedCopy(
        *task, [&](TaskItem& copy) { copy.deletedAt = now; }, now));
  }
  return TasksResult::ok();
}

TasksResult TasksRepository::leaveSharedList(const std::string& listId) {
  auto list = getList(listId);
  if (!list) return TasksResult::failure("List not found");
  for (const auto& task : allTasks()) {
    if (task->listId != listId) continue;
    deleteFilesOf(*task);
    tasksBox().deleteKey(task->id);
  }
  const DateTime now = DateTime::now();
  putList(touchedCopy(
      *list, [&](TaskList& copy) { copy.deletedAt = now; }, now));
  return TasksResult::ok();
}

TasksResult TasksRepository::shareList(const std::string& listId, const std::string& email) {
  auto list = getList(listId);
  if (!list) return TasksResult::failure("List not found");
  if (auto shared = listSharedWith(*list, email)) putList(shared);
  return TasksResult::ok();
}

TasksResult TasksRepository::unshareList(const std::string& listId, const std::string& email) {
  auto list = getList(listId);
  if (!list) return TasksResult::failure("List not found");
  putList(listUnsharedWith(*list, email));
  return TasksResult::ok();
}

bool TasksRepository::setListArchived(const std::string& listId, bool archived) {
  if (lists_ == nullptr || !store_.isBoxOpen(kListsBox.name)) return false;
  auto list = getList(listId);
  auto copy = list ? listWithArchivedState(*list, archived) : nullptr;
  if (!copy) return false;
  putList(copy);
  return true;
}

void TasksRepository::reorderLists(const std::vector<TaskListPtr>& lists) {
  for (const auto& list : renumberedCopies(lists)) putList(list);
}

// ---- Tasks

int64_t TasksRepository::nextTaskSortOrder(const std::string& listId) {
  auto records = recordsOfList(allTasks(), listId);
  return orderForNewRecord(records, nextItemSortOrder(records, listId),
                           [this](const auto& record) { putTask(record); });
}

TaskPtr TasksRepository::createTask(const std::string& listId, const std::string& text,
                                    const std::string& notes, const NewTask& options) {
  const DateTime now = DateTime::now();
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
  task->sortOrder = nextTaskSortOrder(listId);
  task->createdAt = now;
  task->updatedAt = now;
  putTask(task);
  return task;
}

std::vector<TaskPtr> TasksRepository::createTasks(const std::string& listId,
                                                  std::vector<TaskDraft> drafts) {
  std::vector<TaskPtr> created;
  if (drafts.empty()) return created;
  auto records = recordsOfList(allTasks(), listId);
  int64_t order = nextItemSortOrder(records, listId);
  // All of them below the top, or the list is renumbered first.
  if (order > kTopSortOrder - static_cast<int64_t>(drafts.size())) {
    order = orderForNewRecord(records, kTopSortOrder,
                              [this](const auto& record) { putTask(record); });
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
    putTask(task);
    created.push_back(std::move(task));
  }
  return created;
}

Task<std::shared_ptr<TaskItem>> TasksRepository::normalizedAttachments(TaskPtr task) {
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
  auto task = getTask(taskId);
  if (!task) return TasksResult::failure("Task not found");
  const DateTime now = DateTime::now();
  putTask(touchedCopy(
      *task, [&](TaskItem& copy) { copy.deletedAt = now; }, now));
  return TasksResult::ok();
}

void TasksRepository::reorderTasks(const std::vector<TaskPtr>& tasks) {
  for (const auto& task : renumberedCopies(tasks)) putTask(task);
}

// ---- Tags

TaskTagPtr TasksRepository::createTag(int64_t colorValue, const std::string& name) {
  auto tag = newTaskTag(colorValue, name, DateTime::now());
  putTag(tag);
  return tag;
}

TasksResult TasksRepository::updateTag(const TaskTag& tag) {
  putTag(touchedCopy(tag, [](TaskTag&) {}));
  return TasksResult::ok();
}

TasksResult TasksRepository::deleteTag(const std::string& tagId) {
  auto tag = getTag(tagId);
  if (!tag) return TasksResult::failure("Tag not found");
  const DateTime now = DateTime::now();
  putTag(touchedCopy(
      *tag, [&](TaskTag& copy) { copy.deletedAt = now; }, now));
  for (const auto& task : allTasks()) {
    if (auto copy = withoutTag(*task, tagId)) putTask(copy);
  }
  return TasksResult::ok();
}

// ---- Files and trash

void TasksRepository::attachLocalFile(const std::string& attachmentId,
                                      const std::string& storedPath, const std::string& taskId) {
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
  auto task = getTask(taskId);
  if (!task || !task->deletedAt || isRevokedSharedList(task->listId)) return false;
  const DateTime now = DateTime::now();
  auto list = getList(task->listId);
  if (list && list->deletedAt) {
    putList(touchedCopy(
        *list, [](TaskList& copy) { copy.deletedAt.reset(); }, now));
  }
  putTask(touchedCopy(
      *task, [](TaskItem& copy) { copy.deletedAt.reset(); }, now));
  return true;
}

bool TasksRepository::purgeDeleted(const std::string& taskId) {
  auto task = getTask(taskId);
  if (!task || !task->deletedAt) return false;
  deleteFilesOf(*task);
  tasksBox().deleteKey(taskId);
  return true;
}

void TasksRepository::pruneDeletedData(const DateTime& now) {
  auto removable = [&](const SyncStamp& stamp) {
    return isPastDeletedDataRetention(stamp.deletedAt, now) &&
           isTombstoneSynced(stamp.deletedAt, stamp.syncedAt);
  };
  for (const auto& task : allTasks()) {
    if (removable(*task)) {
      deleteFilesOf(*task);
      tasksBox().deleteKey(task->id);
      continue;
    }
    if (task->deletedAt || !task->syncedAt || hasPendingSync(*task)) continue;
    std::vector<TaskSubtask> kept;
    for (const auto& subtask : task->subtasks) {
      if (!isPastDeletedDataRetention(subtask.deletedAt, now)) kept.push_back(subtask);
    }
    if (kept.size() == task->subtasks.size()) continue;
    putTask(touchedCopy(
        *task, [&](TaskItem& copy) { copy.subtasks = std::move(kept); }, now));
  }
  for (const auto& list : allLists()) {
    if (removable(*list)) listsBox().deleteKey(list->id);
  }
  for (const auto& tag : allTags()) {
    if (removable(*tag)) tagsBox().deleteKey(tag->id);
  }
}

void TasksRepository::clearProjectReferences(const std::string& projectId) {
  const DateTime now = DateTime::now();
  for (const auto& task : allTasks()) {
    if (task->deletedAt || task->projectId != projectId) continue;
    putTask(touchedCopy(
        *task, [](TaskItem& copy) { copy.projectId.reset(); }, now));
  }
}

Task<void> TasksRepository::clearLocalData() {
  co_await init();
  for (const auto& task : allTasks()) deleteFilesOf(*task);
  tasksBox().clear();
  listsBox().clear();
  tagsBox().clear();
}

// ---- Sync

Task<DateTime> TasksRepository::synchronize(std::string token, std::optional<DateTime> cursor,
                                            bool fullResync, SyncCancellationTest isCancelled,
                                            std::string tokenType) {
  ensureSyncNotCancelled(isCancelled);
  const ExchangeBounds bounds = syncPassBounds(isCancelled, kPagedSyncPassTimeLimit);
  co_await uploadPendingAttachments(token, tokenType, bounds);

  OrderedJson lists = OrderedJson::array();
  for (const auto& list : allLists()) {
    if (hasPendingSync(*list)) lists.push_back(taskListToSyncRow(*list));
  }
  OrderedJson tasks = OrderedJson::array();
  for (const auto& task : allTasks()) {
    if (hasPendingSync(*task)) tasks.push_back(taskToSyncRow(*task));
  }
  OrderedJson tags = OrderedJson::array();
  for (const auto& tag : allTags()) {
    if (hasPendingSync(*tag)) tags.push_back(taskTagToSyncRow(*tag));
  }
  OrderedJson collections = OrderedJson::object();
  collections["lists"] = std::move(lists);
  collections["tasks"] = std::move(tasks);
  collections["tags"] = std::move(tags);
  std::string path = kSyncPath;
  SyncReply reply =
      co_await exchangeSyncEnvelope(api(), std::move(path), std::move(collections), token, cursor,
                                    fullResync, isCancelled, tokenType, bounds);

  applyRemoteLists(reply.rows("lists"), reply.marker, isCancelled);
  applyRemoteTags(reply.rows("tags"), reply.marker, isCancelled);
  co_await applyRemoteTasks(reply.rows("tasks"), reply.marker, isCancelled);
  if (fullResync) {
    ensureSyncNotCancelled(isCancelled);
    reconcileFullSnapshot(reply.body, isCancelled);
  }
  co_return reply.cursor;
}

Task<void> TasksRepository::uploadPendingAttachments(std::string token, std::string tokenType,
                                                     ExchangeBounds bounds) {
  for (const auto& task : allTasks()) {
    if (task->deletedAt || !hasPendingSync(*task)) continue;
    std::vector<std::pair<std::string, SyncedFileDescriptor>> uploaded;
    for (const auto& file : task->attachments) {
      if (file.filePath.empty() || !file.storagePath.empty()) continue;
      try {
        std::string fileId = file.id;
        std::string storedPath = file.filePath;
        std::string name = file.fileName;
        std::string recordId = task->id;
        std::optional<std::string> bearer = token;
        SyncedFileDescriptor stored = co_await syncFiles_->uploadFile(
            std::move(bearer), std::move(fileId), std::move(storedPath),
            SyncFileModule::taskAttachments, std::move(name), std::move(recordId), tokenType,
            bounds);
        uploaded.emplace_back(file.id, std::move(stored));
      } catch (const OperationCancelled&) {
        throw;
      } catch (const std::exception& error) {
        debugLog("attachment upload failed for " + file.id + ": " + describeFailure(error));
      }
    }
    if (uploaded.empty()) continue;
    // The upload may have taken minutes: patch the task as it is now, so an edit made meanwhile
    // is kept, and touch only the uploaded files' server fields.
    auto current = getTask(task->id);
    if (!current) continue;
    auto copy = std::make_shared<TaskItem>(*current);
    for (auto& file : copy->attachments) {
      for (const auto& [id, stored] : uploaded) {
        if (file.id != id) continue;
        file.storagePath = stored.storagePath;
        file.fileHash = stored.fileHash;
        file.fileSize = stored.byteSize;
      }
    }
    putTask(copy);
  }
}

void TasksRepository::applyRemoteLists(const OrderedJson& rows, const DateTime& marker,
                                       const SyncCancellationTest& isCancelled) {
  SyncCollection<TaskList> collection{
      .find = [this](const std::string& id) { return getList(id); },
      .read = [](const OrderedJson& row,
                 const std::shared_ptr<const TaskList>&) { return taskListFromSyncRow(row); },
      .store = [this](const std::shared_ptr<TaskList>& list) { putList(list); },
      .skipUnknownTombstones = false};
  for (const auto& list : applySyncRows(rows, collection, marker, isCancelled)) {
    if (!list->deletedAt) continue;
    const bool revoked = list->isSharedCopy();
    const DateTime now = DateTime::now();
    for (const auto& task : allTasks()) {
      if (task->listId != list->id) continue;
      std::shared_ptr<TaskItem> copy;
      if (!task->deletedAt) {
        copy = touchedCopy(
            *task, [&](TaskItem& edited) { edited.deletedAt = now; }, now);
      }
      if (revoked) {
        // Another account took the list away: this device keeps no copies of its files.
        for (const auto& file : task->attachments) {
          if (file.filePath.empty()) continue;
          files_.deleteFile(file.filePath);
          if (!copy) copy = std::make_shared<TaskItem>(*task);
          for (auto& edited : copy->attachments) {
            if (edited.id == file.id) edited.filePath.clear();
          }
        }
      }
      if (copy) putTask(copy);
    }
  }
}

void TasksRepository::applyRemoteTags(const OrderedJson& rows, const DateTime& marker,
                                      const SyncCancellationTest& isCancelled) {
  SyncCollection<TaskTag> collection{
      .find = [this](const std::string& id) { return getTag(id); },
      .read = [](const OrderedJson& row,
                 const std::shared_ptr<const TaskTag>&) { return taskTagFromSyncRow(row); },
      .store = [this](const std::shared_ptr<TaskTag>& tag) { putTag(tag); },
      .skipUnknownTombstones = false};
  applySyncRows(rows, collection, marker, isCancelled);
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
    if (markedForUpload < kMaxRowsMarkedForReupload) {
      bool needsUpload = false;
      for (const auto& file : task->attachments) {
        if (!file.storagePath.empty() || file.filePath.empty()) continue;
        std::string storedPath = file.filePath;
        std::optional<std::string> anyHash;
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
    ensureSyncNotCancelled(isCancelled);
    putTask(task);
  }
}

void TasksRepository::reconcileFullSnapshot(const OrderedJson& reply,
                                            const SyncCancellationTest& isCancelled) {
  auto rowsOf = [&](const char* key) -> const OrderedJson& {
    static const OrderedJson kNull;
    auto found = reply.find(key);
    return found == reply.end() ? kNull : *found;
  };
  removeAfterFullResync<TaskList>(
      allLists(), rowsOf("lists"),
      [this](const TaskListPtr& list) { listsBox().deleteKey(list->id); }, isCancelled);
  removeAfterFullResync<TaskTag>(
      allTags(), rowsOf("tags"), [this](const TaskTagPtr& tag) { tagsBox().deleteKey(tag->id); },
      isCancelled);
  removeAfterFullResync<TaskItem>(
      allTasks(), rowsOf("tasks"),
      [this](const TaskPtr& task) {
        deleteFilesOf(*task);
        tasksBox().deleteKey(task->id);
      },
      isCancelled);
}

}  // namespace quorvel
