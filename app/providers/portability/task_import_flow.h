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

// "Todoist", "Google Tasks", "Microsoft To Do", or `generic` for any other file.
std::string importSourceLabel(TaskImportSource source, const std::string& generic);

// A task to store and the list it goes to.
struct PlacedImport {
  std::string listId;
  ImportedTask task;
};

// What an import writes through; the tasks holder in the application.
class TaskImportTarget {
 public:
  virtual ~TaskImportTarget() = default;
  // The active lists, in their order.
  virtual std::vector<std::shared_ptr<const TaskList>> lists() const = 0;
  // The new list's id.
  virtual std::string createList(const std::string& name) = 0;
  // Stores the tasks in order, each at the end of its list. Answers how many were stored: fewer
  // than given when it failed.
  virtual size_t createTasks(std::vector<PlacedImport> tasks) = 0;
  // Shows what the import created; the flow calls it at the end.
  virtual void settle() {}
};

std::shared_ptr<TaskImportTarget> taskImportTarget(TasksProvider& tasks);

struct TaskImportOutcome {
  int64_t created = 0;
  // The import ended at a failure; what was created stays.
  bool stopped = false;
};

// Creates the tasks in file order, a batch at a time, reading them as it goes. A list is found by
// its trimmed, lower-cased name among the target's lists, else made, and remembered for the later
// tasks; a task without a list name (or every task, without keepLists) goes to the list named
// `sourceLabel` (`inboxName` when that is empty). The first failure ends it. `created` is told
// after each batch. A long import gives the loop a turn every few milliseconds; its work grows with
// the tasks it creates, not with those already stored.
Task<TaskImportOutcome> runTaskImport(std::shared_ptr<TaskImportTarget> target, ImportedTasks tasks,
                                      ImportDestination destination, std::string sourceLabel,
                                      std::string inboxName,
                                      std::function<void(int64_t created)> onCreated = {});

}  // namespace quorvel
