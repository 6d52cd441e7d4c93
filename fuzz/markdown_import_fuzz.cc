// Any text converts: the result is always a body that reads back, ends its last line, and writes
// back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/common/note_body/markdown_import.h"
#include "app/common/note_body/note_delta.h"
#include "app/common/text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!isValidUtf8(bytes)) return 0;  // the importer refuses such files before converting
  auto split = splitMarkdownTitle(bytes);
  const std::string body = noteContentJsonFromMarkdown(split.body);
  auto delta = NoteDelta::tryParse(body);
  if (!delta || delta->empty() || delta->toJson() != body) std::abort();
  const DeltaOp& last = delta->ops().back();
  if (last.kind() != DeltaOpKind::insertText || last.text().empty() || last.text().back() != '\n')
    std::abort();
  return 0;
}
