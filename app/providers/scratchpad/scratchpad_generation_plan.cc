/*
 * Plans what generating from a page will create, as an ordered list of steps, without storing
 * anything. Blocks are first sorted into text sources and the rest; text is split into cleaned
 * lines that become task titles, and the other blocks become numbered documents that refer back to
 * their position in the given vector. The name helpers turn a step's title and number into a
 * document or file name.
 */
#include "app/providers/scratchpad/scratchpad_generation_plan.h"

#include <map>

#include "app/common/text/ascii_text.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

namespace quorvel {
namespace {

constexpr size_t kDocumentNameUnits = 60;

// A trimmed line without one leading checkbox ("[ ]", "[x]", "[X]"), bullet ("-", "*", "•")
// or number ("2.", "2)") and the blanks after it. One pass over the line: pasted text of any
// length, a run of digits or of blanks included, costs no more than reading it.
std::string_view withoutListMarker(std::string_view line) {
  static constexpr std::string_view kBullet = "\u2022";
  size_t marker = 0;
  // The length test comes first, so the fixed positions exist. Only one marker goes: "- [ ] milk"
  // keeps "[ ] milk". No blank has to follow it: "-milk" gives "milk".
  if (line.size() >= 3 && line[0] == '[' && line[2] == ']' &&
      (line[1] == ' ' || line[1] == 'x' || line[1] == 'X')) {
    marker = 3;
  } else if (!line.empty() && (line[0] == '-' || line[0] == '*')) {
    marker = 1;
  } else if (line.starts_with(kBullet)) {
    marker = kBullet.size();
  } else {
    size_t digits = 0;
    while (digits < line.size() && isAsciiDigit(line[digits])) ++digits;
    // Digits count only with "." or ")" right after them: "12) call" has marker 3 and gives
    // "call", while "2024 budget" stays as it is.
    if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')'))
      marker = digits + 1;
  }
  return marker == 0 ? line : trimUnicodeLeft(line.substr(marker));
}

}  // namespace

bool isScratchpadFileBlock(const ScratchpadBlock& block) {
  switch (block.type) {
    case ScratchpadBlockType::audio:
    case ScratchpadBlockType::image:
    case ScratchpadBlockType::video:
    case ScratchpadBlockType::file:
      return true;
    default:
      return false;
  }
}

bool isScratchpadDrawnBlock(const ScratchpadBlock& block) {
  // Handwriting is either drawn or a text source, depending on whether its text is blank, so no
  // block is both.
  return block.type == ScratchpadBlockType::drawing ||
         (block.type == ScratchpadBlockType::handwriting && trimUnicode(block.text).empty());
}

bool isScratchpadTextSource(const ScratchpadBlock& block) {
  return block.type == ScratchpadBlockType::text ||
         (block.type == ScratchpadBlockType::handwriting && !trimUnicode(block.text).empty());
}

std::vector<std::string> scratchpadParagraphs(std::string_view text) {
  std::vector<std::string> paragraphs;
  size_t start = 0;
  // With start equal to the size, the last line is empty and gets dropped; the next start is past
  // the end, which finishes the loop, also for empty text.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = withoutListMarker(trimUnicode(text.substr(start, end - start)));
    if (!line.empty()) paragraphs.emplace_back(line);
    start = end + 1;
  }
  return paragraphs;
}

std::string scratchpadDocumentName(std::string_view name, int number) {
  std::string_view trimmed = trimUnicode(name);
  if (trimmed.empty()) trimmed = "scratchpad";
  // Trimmed again because the cut may fall just after a blank. The number is added after the cut,
  // so the result can be longer than the limit.
  if (utf16Length(trimmed) > kDocumentNameUnits)
    trimmed = trimUnicode(utf16Prefix(trimmed, kDocumentNameUnits));
  std::string result(trimmed);
  if (number > 1) result += " (" + std::to_string(number) + ")";
  return result;
}

std::string scratchpadDocumentFileName(std::string_view name, int number,
                                       std::string_view extension) {
  std::string result = scratchpadDocumentName(name, number);
  if (!extension.empty()) {
    result += '.';
    result += extension;
  }
  return result;
}

std::vector<ScratchpadGenerationStep> scratchpadTaskSteps(
    const std::vector<ScratchpadBlock>& blocks, std::string_view pageTitle) {
  std::vector<ScratchpadGenerationStep> steps;
  std::optional<std::string> lastTitle;
  std::vector<size_t> waiting;
  // Counts documents by title text, so two tasks with the same title share one numbering and their
  // document names stay apart.
  std::map<std::string, int, std::less<>> counters;
  auto emit = [&](size_t index, const std::string& title) {
    // The first document of a title gets 1, which scratchpadDocumentName leaves out of the name;
    // the second gets 2 and ends in " (2)".
    steps.push_back({title, index, ++counters[title]});
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!isScratchpadTextSource(blocks[i])) {
      if (lastTitle)
        emit(i, *lastTitle);
      else
        waiting.push_back(i);
      continue;
    }
    for (std::string& paragraph : scratchpadParagraphs(blocks[i].text)) {
      // Copied before the paragraph is moved into its step on the next line.
      lastTitle = paragraph;
      steps.push_back({std::move(paragraph), std::nullopt, 0});
    }
    // Runs after all lines of the block: a picture followed by the text "A" and "B" gives task A,
    // task B, then the picture as document 1 of B.
    if (lastTitle) {
      for (size_t index : waiting) emit(index, *lastTitle);
      waiting.clear();
    }
  }
  // Blocks still wait only when the page gave no title at all. An empty page gives no steps.
  if (!waiting.empty()) {
    const std::string title(pageTitle);
    steps.push_back({title, std::nullopt, 0});
    for (size_t index : waiting) emit(index, title);
  }
  return steps;
}

std::vector<ScratchpadGenerationStep> scratchpadDocumentSteps(
    const std::vector<ScratchpadBlock>& blocks, std::string_view pageTitle) {
  std::vector<ScratchpadGenerationStep> steps;
  int number = 0;
  // The index is the place in the page, the number counts documents only: for text, picture, text,
  // file the steps hold indexes 1 and 3 with numbers 1 and 2.
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!isScratchpadTextSource(blocks[i])) steps.push_back({std::string(pageTitle), i, ++number});
  return steps;
}

}  // namespace quorvel
