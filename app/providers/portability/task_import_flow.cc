#include "app/providers/portability/task_import_flow.h"

#include <glib.h>

#include <chrono>
#include <map>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/tasks/imported_tasks.h"
#include "app/providers/tasks/tasks_provider.h"

namespace quorvel {
namespace {

std::string listKey(std::string_view name) { return toLowerCase(trimUnicode(name)); }

class TasksProviderTarget final : public TaskImportTarget {
 public:
  explicit TasksProviderTarget(TasksProvider& tasks)
      : tasks_(tasks), appender_(tasks.repository()) {}
  std::vector<std::shared_ptr<const TaskList>> lists() const override { return tasks_.lists(); }
  // Lists and tasks are stored without reloading the holder, which would read every task stored;
  // it reloads once when the import settles.
  std::string createList(const std::string& name) override {
    unsettled_ = true;
    return tasks_.repository().createList(TasksProvider::kDefaultListColor, name)->id;
  }
  size_t createTasks(std::vector<PlacedImport> tasks) override {
    const DateTime now = DateTime::now();
    std::vector<std::shared_ptr<TaskItem>> records;
    records.reserve(tasks.size());
    for (PlacedImport& placed : tasks) {
      records.push_back(importedTaskRecord(placed.listId, std::move(placed.task), now));
    }
    try {
      appender_.append(records);
    } catch (const std::exception& error) {
      debugLog(std::string("Task import stopped: ") + error.what());
      return 0;
    }
    unsettled_ = true;
    return records.size();
  }
  void settle() override {
    if (!unsettled_) return;
    unsettled_ = false;
    tasks_.reloadFromRepository();
  }

 private:
  TasksProvider& tasks_;
  TasksRepository::Appender appender_;
  bool unsettled_ = false;
};

// Completes on a later turn of the main context, after the input and redraws waiting there
// (idle priority is below the redraw's): a long import lets frames go on between its slices.
struct IdleTurn {
  GSource* source = nullptr;

  IdleTurn() = default;
  IdleTurn(const IdleTurn&) = delete;
  IdleTurn& operator=(const IdleTurn&) = delete;
  ~IdleTurn() {
    if (source == nullptr) return;
    g_source_destroy(source);
    g_source_unref(source);
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          std::coroutine_handle<>::from_address(data).resume();
          return G_SOURCE_REMOVE;
        },
        waiting.address(), nullptr);
    g_source_attach(source, g_main_context_get_thread_default());
  }
  void await_resume() const noexcept {}
};

// Work between two turns of the loop: half a frame.
constexpr std::chrono::milliseconds kImportSlice{8};
// Tasks stored in one write: the first batch is small, the next ones grow or shrink to take
// about half a slice each.
constexpr size_t kFirstImportBatch = 16;
constexpr size_t kMaxImportBatch = 1024;

// The id of the list named `name` (trimmed) in `lists` (by lower-cased name), made when there
// is none and remembered.
std::string listFor(TaskImportTarget& target, std::map<std::string, std::string>& lists,
                    const std::string& name) {
  auto [found, added] = lists.try_emplace(listKey(name));
  if (added) {
    try {
      found->second = target.createList(name);
    } catch (...) {
      lists.erase(found);
      throw;
    }
  }
  return found->second;
}

}  // namespace

std::string importSourceLabel(TaskImportSource source, const std::string& generic) {
  switch (source) {
    case TaskImportSource::todoist:
      return "Todoist";
    case TaskImportSource::googleTasks:
      return "Google Tasks";
    case TaskImportSource::microsoftToDo:
      return "Microsoft To Do";
    case TaskImportSource::genericCsv:
    case TaskImportSource::unknown:
      break;
  }
  return generic;
}

Task<TaskImportOutcome> runTaskImport(std::shared_ptr<TaskImportTarget> target, ImportedTasks tasks,
                                      ImportDestination destination, std::string sourceLabel,
                                      std::string inboxName,
                                      std::function<void(int64_t created)> onCreated) {
  const std::string fallbackName = sourceLabel.empty() ? inboxName : sourceLabel;
  // Lower-cased, trimmed name to list id: the first of the target's lists of a name, and those
  // made for the file.
  std::map<std::string, std::string> listIds;
  for (const auto& list : target->lists()) {
    if (list) listIds.try_emplace(listKey(list->name), list->id);
  }
  ImportedTasks::Reader reader(std::move(tasks));
  std::string listId;  // of the task before
  TaskImportOutcome outcome;
  using Clock = std::chrono::steady_clock;
  Clock::time_point sliceStart = Clock::now();
  size_t batchSize = kFirstImportBatch;
  bool ended = false;
  while (!ended && !outcome.stopped) {
    std::vector<PlacedImport> batch;
    batch.reserve(batchSize);
    const Clock::time_point batchStart = Clock::now();
    while (batch.size() < batchSize) {
      ImportedTask* task = reader.next();
      if (task == nullptr) {
        ended = true;
        break;
      }
      try {
        if (!destination.keepLists) {
          if (!destination.listId) destination.listId = listFor(*target, listIds, fallbackName);
          listId = *destination.listId;
        } else if (!reader.sameListAsBefore() || listId.empty()) {
          std::string name(trimUnicode(task->listName.value_or("")));
          listId = listFor(*target, listIds, name.empty() ? fallbackName : name);
        }
      } catch (const std::exception& error) {
        debugLog(std::string("Task import stopped: ") + error.what());
        outcome.stopped = true;
        break;
      }
      // The list name stays with the reader: the next task of its list reads it without a copy.
      batch.push_back({listId,
                       {.title = std::move(task->title),
                        .notes = std::move(task->notes),
                        .dueDate = task->dueDate,
                        .completed = task->completed,
                        .completedAt = task->completedAt,
                        .importance = task->importance,
                        .subtasks = std::move(task->subtasks)}});
    }
    if (batch.empty()) break;
    const size_t given = batch.size();
    const size_t stored = target->createTasks(std::move(batch));
    outcome.created += static_cast<int64_t>(stored);
    if (stored < given) outcome.stopped = true;
    if (onCreated && stored > 0) onCreated(outcome.created);
    const Clock::duration took = Clock::now() - batchStart;
    if (took < kImportSlice / 4 && batchSize < kMaxImportBatch) batchSize *= 2;
    if (took > kImportSlice / 2 && batchSize > 1) batchSize /= 2;
    if (Clock::now() - sliceStart < kImportSlice) continue;
    IdleTurn turn;
    co_await turn;
    sliceStart = Clock::now();
  }
  target->settle();
  co_return outcome;
}

std::shared_ptr<TaskImportTarget> taskImportTarget(TasksProvider& tasks) {
  return std::make_shared<TasksProviderTarget>(tasks);
}

}  // namespace quorvel
