#include "app/providers/portability/task_import_flow.h"

#include <glib.h>

#include <chrono>
#include <map>
#include <set>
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
  explicit TasksProviderTarget(TasksProvider& tasks) : tasks_(tasks) {}
  std::vector<std::shared_ptr<const TaskList>> lists() const override { return tasks_.lists(); }
  std::string createList(const std::string& name) override { return tasks_.createList(name)->id; }
  // Stored one by one; the holder reloads only when the flow settles.
  Task<void> createTask(std::string listId, ImportedTask task) override {
    co_await storeImportedTask(tasks_.repository(), std::move(listId), std::move(task));
    unsettled_ = true;
  }
  void settle() override {
    if (!unsettled_) return;
    unsettled_ = false;
    tasks_.reloadFromRepository();
  }

 private:
  TasksProvider& tasks_;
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
// How often a long import shows what it created so far.
constexpr std::chrono::milliseconds kImportShowEvery{500};

// The id of the first list whose trimmed, lower-cased name is `name`'s; made when there is none.
std::string listNamed(TaskImportTarget& target, const std::string& name) {
  const std::string key = listKey(name);
  for (const auto& list : target.lists()) {
    if (list && listKey(list->name) == key) return list->id;
  }
  return target.createList(name);
}

}  // namespace

std::vector<std::string> importListNames(const std::vector<ImportedTask>& tasks) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const ImportedTask& task : tasks) {
    if (!task.listName) continue;
    std::string name(trimUnicode(*task.listName));
    if (name.empty() || !seen.insert(toLowerCase(name)).second) continue;
    names.push_back(std::move(name));
  }
  return names;
}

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

Task<TaskImportOutcome> runTaskImport(std::shared_ptr<TaskImportTarget> target,
                                      std::vector<ImportedTask> tasks,
                                      ImportDestination destination, std::string sourceLabel,
                                      std::string inboxName,
                                      std::function<void(int64_t created)> onCreated) {
  const std::string fallbackName = sourceLabel.empty() ? inboxName : sourceLabel;
  std::map<std::string, std::string> listIds;  // lower-cased name to list id
  TaskImportOutcome outcome;
  using Clock = std::chrono::steady_clock;
  Clock::time_point sliceStart = Clock::now();
  Clock::time_point shown = sliceStart;
  for (ImportedTask& task : tasks) {
    try {
      std::string listId;
      if (!destination.keepLists) {
        if (!destination.listId) destination.listId = listNamed(*target, fallbackName);
        listId = *destination.listId;
      } else {
        std::string name(trimUnicode(task.listName.value_or("")));
        if (name.empty()) name = fallbackName;
        auto [found, added] = listIds.try_emplace(toLowerCase(name));
        if (added) {
          try {
            found->second = listNamed(*target, name);
          } catch (...) {
            listIds.erase(found);
            throw;
          }
        }
        listId = found->second;
      }
      co_await target->createTask(std::move(listId), std::move(task));
    } catch (const std::exception& error) {
      debugLog(std::string("Task import stopped: ") + error.what());
      outcome.stopped = true;
      break;
    }
    ++outcome.created;
    if (onCreated) onCreated(outcome.created);
    if (Clock::now() - sliceStart < kImportSlice) continue;
    if (Clock::now() - shown >= kImportShowEvery) {
      target->settle();
      shown = Clock::now();
    }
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
