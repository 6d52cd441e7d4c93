// Any text after "[" reads as a takeout without failing: the source is the takeout's (or unknown
// when the JSON is unreadable), and every task has a trimmed, non-empty title.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/common/text/unicode_text.h"
#include "app/repositories/portability/task_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  const std::string text = "[" + std::string(reinterpret_cast<const char*>(data), size);
  TaskImportResult result = TaskImport::parse(text);
  if (result.source != TaskImportSource::googleTasks && result.source != TaskImportSource::unknown)
    std::abort();
  for (const ImportedTask& task : result.tasks.decoded()) {
    if (task.title.empty() || trimUnicode(task.title) != task.title) std::abort();
    if (!task.completed && task.completedAt) std::abort();
  }
  return 0;
}
