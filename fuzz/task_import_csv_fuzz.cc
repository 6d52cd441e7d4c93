// Any text splits into rows: none is empty, and no field holds more than the text did; reading
// it as an import never fails and gives only tasks with a trimmed, non-empty title.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/common/text/unicode_text.h"
#include "app/repositories/portability/task_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const auto& row : TaskImport::parseCsv(text)) {
    if (row.empty()) std::abort();
    for (const auto& field : row) total += field.size();
  }
  if (total > size) std::abort();
  TaskImportResult result = TaskImport::parse(text);
  for (const ImportedTask& task : result.tasks.decoded()) {
    if (task.title.empty() || trimUnicode(task.title) != task.title) std::abort();
    if (!task.completed && task.completedAt) std::abort();
  }
  return 0;
}
