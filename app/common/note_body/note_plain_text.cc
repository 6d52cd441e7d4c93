#include "app/common/note_body/note_plain_text.h"

#include "app/common/note_body/note_delta.h"
#include "app/common/text/unicode_text.h"

namespace quorvel {

std::string plainTextFromNoteContentJson(std::string_view body) {
  std::string text = NoteDelta::insertedText(body);
  // Trimmed in place: every body ends in a line break, and a copy per body is what a search of
  // thousands of notes would spend its time on.
  const std::string_view trimmed = trimUnicode(text);
  const size_t start = static_cast<size_t>(trimmed.data() - text.data());
  text.resize(start + trimmed.size());
  text.erase(0, start);
  return text;
}

std::string noteContentJsonFromPlainText(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  NoteDelta delta;
  delta.push(DeltaOp::text(std::move(line)));
  return delta.toJson();
}

}  // namespace quorvel
