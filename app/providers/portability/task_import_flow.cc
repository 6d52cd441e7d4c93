#include "app/providers/portability/task_import_flow.h"

#include <map>
#include <set>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/tasks/tasks_provider.h"

namespace quorvel {
namespace {

std::string listKey(std::string_view name) { return toLowerCase(trimUnicode(name)); }

class TasksProviderTarget final : public TaskImportTarget {
 public:
  explicit TasksProviderTarget(TasksProvider& tasks) : tasks_(tasks) {}
  std::vector<std::shared_ptr<const TaskList>> lists() const override { return tasks_.lists(); }
  std::string createList(const std::string& name) override { return tasks_.createList(name)->id; }
  Task<void> createTask(std::string listId, ImportedTask task) override {
    co_await tasks_.createTaskFromImport(std::move(listId), std::move(task));
  }

 private:
  TasksProvider& tasks_;
};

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
      co_return outcome;
    }
    ++outcome.created;
    if (onCreated) onCreated(outcome.created);
  }
  co_return outcome;
}

std::shared_ptr<TaskImportTarget> taskImportTarget(TasksProvider& tasks) {
  return std::make_shared<TasksProviderTarget>(tasks);
}

}  // namespace quorvel
