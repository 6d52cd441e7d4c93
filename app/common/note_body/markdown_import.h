#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

// The largest body the notes sync can send, in UTF-8 bytes.
inline constexpr int64_t kNoteBodySyncLimitBytes = 15'000'000;

struct MarkdownTitleSplit {
  std::string body;
  std::string title;  // empty when the text does not start with a level-one heading
};

// Takes the title from a leading "# heading" line.
MarkdownTitleSplit splitMarkdownTitle(std::string_view text);

// A note body from Markdown: headings, lists, checklists, quotations, fenced code and one level
// of inline formatting; everything else stays literal text.
std::string noteContentJsonFromMarkdown(std::string_view markdown);

struct MarkdownNote {
  std::string contentJson;
  std::string title;
};

enum class MarkdownImportError {
  unreadable,  // not UTF-8 text
  tooLarge,    // its body could never be synced
};

// A new note from the bytes of a Markdown or text file; the title falls back to the file name
// without its extension.
std::variant<MarkdownNote, MarkdownImportError> markdownNoteFromFile(std::string_view bytes,
                                                                     std::string_view fileName);

}  // namespace quorvel
