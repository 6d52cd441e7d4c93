#pragma once

#include <cstdint>
#include <string>

#include "app/repositories/portability/account_export_zip.h"
#include "app/repositories/portability/task_import.h"

namespace quorvel {

// Import files are the exports of task applications, far smaller than this: anything larger is
// refused unread.
inline constexpr int64_t kMaxTaskImportFileBytes = int64_t{64} << 20;

enum class TaskImportFileStatus { read, tooLarge, unreadable };

struct TaskImportFile {
  TaskImportFileStatus status = TaskImportFileStatus::unreadable;
  // Empty unless read.
  TaskImportResult result;
  // The distinct list names of its tasks (ImportedTasks::distinctListNames).
  size_t listNames = 0;
};

// Blocking: a worker's. Reads the regular file at `path` in pieces and parses them as they come,
// so nothing but the tasks is kept of it. A file above kMaxTaskImportFileBytes (by its size or by
// the bytes it gives) is too large; one that cannot be read, or whose text is not UTF-8, is
// unreadable. `progress`, when given, follows the bytes read against the file's size.
TaskImportFile readTaskImportFile(const std::string& path, ExportProgress* progress = nullptr);

}  // namespace quorvel
