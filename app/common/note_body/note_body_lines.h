#pragma once

#include <vector>

#include "app/common/note_body/note_delta.h"

namespace quorvel {

// One line of a note body as the editor shows it: its pieces (texts without newlines, and
// embeds) and the attributes of the newline that ends it.
struct NoteBodyLine {
  std::vector<DeltaOp> pieces;
  DeltaAttributes attributes;
};

// The lines of a body, for what writes a note out. A picture stands on a line of its own, as the
// editor shows it, also where a stored body keeps it on a line with text: the text keeps the
// line's format, the picture's line is plain. A last line without its newline counts when it
// holds something.
std::vector<NoteBodyLine> noteBodyLines(const NoteDelta& body);

}  // namespace quorvel
