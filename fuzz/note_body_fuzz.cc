// Note bodies arrive from sync and from disk: any text must read without failing, a body that
// reads must write back to the same text, and its operations written anew must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/common/note_body/note_delta.h"
#include "app/common/note_body/note_images.h"
#include "app/common/note_body/note_plain_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  plainTextFromNoteContentJson(text);
  noteImageBytesIn(text);
  localNoteImageSources(text);
  managedNoteImagePaths(text);
  replaceNoteImageSources(text, {{"files/notes/a.png", "data:image/png;base64,AA=="}});
  auto delta = NoteDelta::tryParse(text);
  if (!delta) return 0;
  if (delta->toJson() != text) std::abort();
  NoteDelta rebuilt(delta->ops());
  for (DeltaOp& op : rebuilt.mutableOps()) {
    if (op.kind() == DeltaOpKind::insertText) op.setText(op.text());  // forget the source
  }
  auto again = NoteDelta::tryParse(rebuilt.toJson());
  if (!again || again->ops() != delta->ops()) std::abort();
  return 0;
}
