#pragma once

#include <string>

#include "app/common/async/task.h"
#include "app/repositories/portability/task_import.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {

// Stores one task read from an import file at the end of its list, without reloading the tasks
// holder: a long import shows its tasks in a few reloads instead of one per task.
Task<TaskPtr> storeImportedTask(TasksRepository& repository, std::string listId,
                                ImportedTask imported);

}  // namespace quorvel
