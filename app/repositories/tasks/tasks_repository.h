#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/time/date_time.h"
#include "app/models/box_descriptor.h"
#include "app/models/task.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"
#include "app/repositories/file_module_repository.h"
#include "app/repositories/module_store.h"
#include "app/repositories/sync_files_repository.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

using TaskPtr = std::shared_ptr<const TaskItem>;
using TaskListPtr = std::shared_ptr<const TaskList>;
using TaskTagPtr = std::shared_ptr<const TaskTag>;

// A batch of new tasks that failed part way: the tasks stored before the failure stay, and the
// caller learns which they are.
struct PartialTaskWrite : std::runtime_error {
  PartialTaskWrite(const std::string& what, std::vector<TaskPtr> stored)
      : std::runtime_error(what), created(std::move(stored)) {}
  std::vector<TaskPtr> created;
};

// The name of a module's default list: "Inbox" in the device's language.
std::string defaultInboxListName();

// The answer of a write that can miss its record.
struct TasksResult {
  bool success = true;
  // "List not found", "Tag not found" or "Task not found".
  std::optional<std::string> message;

  static TasksResult ok() { return {}; }
  static TasksResult failure(std::string message) { return {false, std::move(message)}; }
};

// The tasks module's store: lists, tasks and tags in their boxes, every local write a versioned
// copy (deletions are tombstones), and the module's sync exchange. Records come out read-only.
// Everything but the archive operations throws std::logic_error before init().
class TasksRepository : public FileModuleRepository {
 public:
  static const BoxDescriptor kTasksBox;
  static const BoxDescriptor kListsBox;
  static const BoxDescriptor kTagsBox;
  static constexpr const char* kSyncPath = "api/sync/tasks";
  static constexpr const char* kAttachmentFolder = "task_attachments";

  explicit TasksRepository(vurn::VurnImpl& store = vurn::globalVurn(),
                           ManagedFileService& files = ManagedFileService::instance());
  // Tests hand in clients on the fake backend.
  TasksRepository(std::unique_ptr<BackendApiService> api,
                  std::unique_ptr<SyncFilesRepository> syncFiles, vurn::VurnImpl& store,
                  ManagedFileService& files);

  // Opens the three boxes (or takes the open ones) and brings attachment paths to stored form.
  Task<void> init();
  bool isInitialized() const { return records_.items.isOpen(); }

  // Live tasks: dated ones first by due date, then the rest by sort order.
  std::vector<TaskPtr> getAllTasks() const;
  std::vector<TaskPtr> getTasksForList(const std::string& listId) const;
  std::vector<TaskPtr> getTasksWithTags(const std::vector<std::string>& tagIds) const;
  std::vector<TaskPtr> getTasksForProject(const std::string& projectId) const;
  // Live, unarchived lists by sort order.
  std::vector<TaskListPtr> getLists() const;
  // Live archived lists, newest archive first; empty when the box is not open.
  std::vector<TaskListPtr> getArchivedLists() const;
  // Live tags by name (code-unit order).
  std::vector<TaskTagPtr> getTags() const;
  // The trash: tombstoned tasks but those of revoked shared lists, newest deletion first.
  std::vector<TaskPtr> getDeleted() const;
  TaskPtr getTask(const std::string& id) const;
  TaskListPtr getList(const std::string& id) const;
  TaskTagPtr getTag(const std::string& id) const;

  TaskListPtr createList(int64_t colorValue, const std::string& name);
  TasksResult updateList(const TaskList& list);
  TasksResult deleteList(const std::string& listId);
  TasksResult leaveSharedList(const std::string& listId);
  TasksResult shareList(const std::string& listId, const std::string& email);
  TasksResult unshareList(const std::string& listId, const std::string& email);
  // True when the archived state changed.
  bool setListArchived(const std::string& listId, bool archived);
  void reorderLists(const std::vector<TaskListPtr>& lists);

  struct NewTask {
    std::optional<DateTime> dueDate{};
    std::vector<DateTime> notifications{};
    TaskImportance importance = TaskImportance::none;
    TaskRepeatInterval repeat = TaskRepeatInterval::none;
    std::vector<std::string> tagIds{};
    std::optional<std::string> projectId{};
  };
  // One more than the highest order the list has ever used, tombstones included: the place of a
  // task added or moved to the end of the list. Renumbers the list once that reaches the top.
  int64_t nextTaskSortOrder(const std::string& listId);
  TaskPtr createTask(const std::string& listId, const std::string& text, const std::string& notes,
                     const NewTask& options);
  // The record createTask stores, made at `now`, without its place in the list.
  static std::shared_ptr<TaskItem> newTaskRecord(const std::string& listId, const std::string& text,
                                                 const std::string& notes, const NewTask& options,
                                                 const DateTime& now);
  // Stores new tasks at the end of their lists for as long as it lives: a list's place is looked
  // up once, however many tasks follow, and every other write to the tasks is followed, so that a
  // task added meanwhile never shares its place.
  class Appender {
   public:
    explicit Appender(TasksRepository& repository);
    ~Appender();
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    // Gives each task its place, then stores them in one write: all of them, or none when it
    // throws.
    void append(const std::vector<std::shared_ptr<TaskItem>>& tasks);

   private:
    TasksRepository& repository_;
    std::map<std::string, int64_t, std::less<>> next_;
    sigc::connection watching_;
  };
  struct TaskDraft {
    std::string text;
    std::string notes;
    std::vector<TaskSubtask> subtasks;
  };
  // New tasks at the end of the list in the given order: one order lookup for all of them. A
  // write failing after some were stored throws PartialTaskWrite with those.
  std::vector<TaskPtr> createTasks(const std::string& listId, std::vector<TaskDraft> drafts);
  // Stores the task as given (the caller made the new version with copyWith), its attachment
  // paths in stored form.
  Task<TasksResult> updateTask(TaskPtr task);
  TasksResult deleteTask(const std::string& taskId);
  void reorderTasks(const std::vector<TaskPtr>& tasks);

  TaskTagPtr createTag(int64_t colorValue, const std::string& name);
  TasksResult updateTag(const TaskTag& tag);
  TasksResult deleteTag(const std::string& tagId);

  // Records where this device keeps an attachment's file; the task's stamps stay.
  void attachLocalFile(const std::string& attachmentId, const std::string& storedPath,
                       const std::string& taskId);
  bool restoreDeleted(const std::string& taskId);
  bool purgeDeleted(const std::string& taskId);
  void pruneDeletedData(const DateTime& now);
  void clearProjectReferences(const std::string& projectId);
  Task<void> clearLocalData();

  // The records of this module that wait for the upload (a sign-out would lose them).
  size_t pendingUploadCount() const;
  // One exchange with "api/sync/tasks"; answers the reply's cursor.
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled, std::string tokenType = "Bearer");

 private:
  std::vector<TaskPtr> allTasks() const;
  void putTask(const std::shared_ptr<const TaskItem>& task);
  void deleteFilesOf(const TaskItem& task);
  using Forget = ModuleStore<TaskItem>::Forget;
  Forget forgettingFiles();
  Task<std::shared_ptr<TaskItem>> normalizedAttachments(TaskPtr task);

  Task<void> uploadPendingAttachments(std::string token, std::string tokenType,
                                      ExchangeBounds bounds);
  // A task of a list that came back as a tombstone.
  std::shared_ptr<TaskItem> afterListRemoved(const TaskList& list, const TaskItem& task,
                                             const DateTime& now);
  Task<void> applyRemoteTasks(const OrderedJson& rows, DateTime marker,
                              SyncCancellationTest isCancelled);

  ModuleStore<TaskItem> records_;
};

}  // namespace quorvel
