#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/scratchpad.h"

namespace quorvel {

// What generating from a page makes of its blocks, before anything is stored.

// A recording, picture, video or file.
bool isScratchpadFileBlock(const ScratchpadBlock& block);
// A drawing, or handwriting whose text is blank: it can only be a picture.
bool isScratchpadDrawnBlock(const ScratchpadBlock& block);
// A text block, or handwriting with text.
bool isScratchpadTextSource(const ScratchpadBlock& block);

// The task titles of a text: one per line, trimmed, one leading checkbox, bullet or number
// removed, empty lines dropped.
std::vector<std::string> scratchpadParagraphs(std::string_view text);

// The name trimmed ("scratchpad" when blank), cut to 60 UTF-16 units and trimmed again, then
// " (n)" for a number above 1.
std::string scratchpadDocumentName(std::string_view name, int number);
// The document name, then "." and the extension when there is one.
std::string scratchpadDocumentFileName(std::string_view name, int number,
                                       std::string_view extension);

// One thing to create: a task titled `title`, or (with a block) a document of the block at that
// index, named after `title` with `number`.
struct ScratchpadGenerationStep {
  std::string title;
  std::optional<size_t> block;
  int number = 0;

  friend bool operator==(const ScratchpadGenerationStep&,
                         const ScratchpadGenerationStep&) = default;
};

// Tasks from the text sources' paragraphs in page order; every other block becomes a document
// named after the last task title before it (blocks before any title wait for the next text
// block's last title), numbered per title; blocks alone give one task titled `pageTitle`.
std::vector<ScratchpadGenerationStep> scratchpadTaskSteps(
    const std::vector<ScratchpadBlock>& blocks, std::string_view pageTitle);
// Every block that is not a text source (each file and drawn block) as a document named after
// the page, numbered from 1: the documents beside a note, or those of "Create document".
std::vector<ScratchpadGenerationStep> scratchpadDocumentSteps(
    const std::vector<ScratchpadBlock>& blocks, std::string_view pageTitle);

}  // namespace quorvel
