/*
 * Converts between note bodies and plain text: reading appends into a fresh string, writing wraps
 * the text in a one-insert NoteDelta.
 */
#include "app/common/note_body/note_plain_text.h"

#include "app/common/note_body/note_delta.h"
#include "app/common/text/unicode_text.h"

namespace quorvel {

std::string plainTextFromNoteContentJson(std::string_view body) {
  std::string text;
  appendPlainTextFromNoteContentJson(body, text);
  return text;
}

std::string noteContentJsonFromPlainText(std::string_view text) {
  std::string line(text);
  // The empty test comes first because back() needs a character.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  NoteDelta delta;
  delta.push(DeltaOp::text(std::move(line)));
  return delta.toJson();
}

}  // namespace quorvel
