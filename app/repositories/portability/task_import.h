#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/task.h"

namespace quorvel {

enum class TaskImportSource { unknown, todoist, googleTasks, microsoftToDo, genericCsv };

// One task read from another application's file.
struct ImportedTask {
  std::string title{};  // trimmed, never empty
  std::string notes{};  // trimmed
  // Local time.
  std::optional<DateTime> dueDate{};
  bool completed = false;
  // None whenever not completed.
  std::optional<DateTime> completedAt{};
  TaskImportance importance = TaskImportance::none;
  std::vector<std::string> subtasks{};
  // None when the file does not say.
  std::optional<std::string> listName{};

  friend bool operator==(const ImportedTask&, const ImportedTask&) = default;
};

struct TaskImportResult {
  TaskImportSource source = TaskImportSource::unknown;
  std::vector<ImportedTask> tasks;  // in file order

  bool isEmpty() const { return tasks.empty(); }
};

// Task export files of other applications: a CSV file with a header row, or the JSON of a task
// takeout. Never fails; what cannot be read gives the empty result.
class TaskImport {
 public:
  static TaskImportResult parse(std::string_view text);
  // The same for a text given in pieces: `next` answers the next piece, which stays valid until
  // the next call, and an empty one at the end. Nothing but the tasks is kept of the text.
  static TaskImportResult parse(const std::function<std::string_view()>& next);
  // Rows of fields as written (not trimmed); empty lines are dropped.
  static std::vector<std::vector<std::string>> parseCsv(std::string_view text);
};

}  // namespace quorvel
