#pragma once

#include <memory>
#include <string>

#include "app/common/time/date_time.h"
#include "app/repositories/portability/task_import.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {

// The record of a task read from an import file, for the list `listId`, made at `now`: stored with
// a TasksRepository::Appender, which gives it its place.
std::shared_ptr<TaskItem> importedTaskRecord(const std::string& listId, ImportedTask imported,
                                             const DateTime& now);

}  // namespace quorvel
