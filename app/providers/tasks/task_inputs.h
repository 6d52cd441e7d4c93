#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/task.h"

namespace quorvel {

// The fields of a task made in a list (the text and list are given apart).
struct NewTaskFields {
  std::string notes{};
  std::optional<DateTime> dueDate{};
  std::vector<DateTime> notifications{};
  TaskImportance importance = TaskImportance::none;
  TaskRepeatInterval repeat = TaskRepeatInterval::none;
  std::vector<std::string> tagIds{};
  // None: the selected project, if any.
  std::optional<std::string> projectId{};
};

// What the tasks holder takes from the assistant and from task import files. The assistant's and
// the importer's own answer types map onto these field for field.

// A task the assistant proposed.
struct AiTaskDraft {
  std::string text{};
  std::string notes{};
  std::vector<std::string> subtasks{};
};

struct AiSubtaskRewrite {
  std::string id{};
  std::string text{};
};

// The assistant's new wording of an existing task.
struct AiTaskRewrite {
  std::string id{};
  std::string text{};
  // None keeps the old notes.
  std::optional<std::string> notes{};
  std::vector<AiSubtaskRewrite> subtasks{};
};

}  // namespace quorvel
