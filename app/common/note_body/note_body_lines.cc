/*
 * Cuts a body into lines at its newlines. Pieces gather across operations until a newline arrives,
 * so one line can mix formats; endLine then appends them as one line, or as several when a picture
 * shares the line with other pieces.
 */
#include "app/common/note_body/note_body_lines.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quorvel {
namespace {

bool isPicture(const DeltaOp& op) {
  return op.kind() == DeltaOpKind::insertEmbed && op.embedType() == "image";
}

// Ends a line: alone, a picture keeps the line's format; beside text it gets a plain line.
void endLine(std::vector<NoteBodyLine>& lines, std::vector<DeltaOp> pieces,
             const DeltaAttributes& attributes) {
  // An empty line and a lone picture also end here, both keeping the newline's attributes.
  if (pieces.size() < 2 || std::none_of(pieces.begin(), pieces.end(), isPicture)) {
    lines.push_back({std::move(pieces), attributes});
    return;
  }
  NoteBodyLine text{{}, attributes};
  for (DeltaOp& piece : pieces) {
    if (!isPicture(piece)) {
      text.pieces.push_back(std::move(piece));
      continue;
    }
    // Flushes the text before the picture and restarts with the same format: "ab", picture, "cd"
    // becomes three lines.
    if (!text.pieces.empty()) lines.push_back(std::exchange(text, NoteBodyLine{{}, attributes}));
    lines.push_back({{std::move(piece)}, DeltaAttributes()});
  }
  if (!text.pieces.empty()) lines.push_back(std::move(text));
}

}  // namespace

std::vector<NoteBodyLine> noteBodyLines(const NoteDelta& body) {
  std::vector<NoteBodyLine> lines;
  std::vector<DeltaOp> pieces;
  for (const DeltaOp& op : body.ops()) {
    if (op.kind() == DeltaOpKind::insertEmbed) {
      pieces.push_back(op);
      continue;
    }
    if (op.kind() != DeltaOpKind::insertText) continue;
    std::string_view text = op.text();
    size_t start = 0;
    while (true) {
      size_t newline = text.find('\n', start);
      // Without a newline the count is huge, and substr stops at the end of the text.
      std::string_view piece = text.substr(start, newline - start);
      if (!piece.empty()) pieces.push_back(DeltaOp::text(std::string(piece), op.attributes()));
      if (newline == std::string_view::npos) break;
      endLine(lines, std::move(pieces), op.attributes());
      pieces.clear();
      start = newline + 1;
    }
  }
  if (!pieces.empty()) endLine(lines, std::move(pieces), DeltaAttributes());
  return lines;
}

}  // namespace quorvel
