#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/models/task_list.h"
#include "app/repositories/portability/task_import.h"

namespace quorvel {

class TasksProvider;

// Where the imported tasks go: each to the list its file names, or all to one list.
struct ImportDestination {
  bool keepLists = false;
  // With keepLists false: the list that receives every task; none: the one named after the
  // source.
  std::optional<std::string> listId;
};

// The distinct list names the tasks give: trimmed, empty ones left out, compared lower-cased;
// the first spelling is kept.
std::vector<std::string> importListNames(const std::vector<ImportedTask>& tasks);
// "Todoist", "Google Tasks", "Microsoft To Do", or `generic` for any other file.
std::string importSourceLabel(TaskImportSource source, const std::string& generic);

// What an import writes through; the tasks holder in the application.
class TaskImportTarget {
 public:
  virtual ~TaskImportTarget() = default;
  // The active lists, in their order.
  virtual std::vector<std::shared_ptr<const TaskList>> lists() const = 0;
  // The new list's id.
  virtual std::string createList(const std::string& name) = 0;
  virtual Task<void> createTask(std::string listId, ImportedTask task) = 0;
  // Shows the tasks created since the last call; the flow calls it now and then and at the end.
  virtual void settle() {}
};

std::shared_ptr<TaskImportTarget> taskImportTarget(TasksProvider& tasks);

struct TaskImportOutcome {
  int64_t created = 0;
  // The import ended at a failure; what was created stays.
  bool stopped = false;
};

// Creates the tasks one by one in file order. A list is found by its trimmed, lower-cased name
// among the target's lists, else made, and remembered for the later tasks; a task without a list
// name (or every task, without keepLists) goes to the list named `sourceLabel` (`inboxName` when
// that is empty). The first failure ends it. `created` is told after each task. A long import
// gives the loop a turn every few milliseconds.
Task<TaskImportOutcome> runTaskImport(std::shared_ptr<TaskImportTarget> target,
                                      std::vector<ImportedTask> tasks,
                                      ImportDestination destination, std::string sourceLabel,
                                      std::string inboxName,
                                      std::function<void(int64_t created)> onCreated = {});

}  // namespace quorvel
