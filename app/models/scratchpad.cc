/*
 * Derives edited blocks and lists of undeleted ones as copies, leaving the source block or page
 * unchanged.
 */
#include "app/models/scratchpad.h"

namespace quorvel {

ScratchpadBlock ScratchpadBlock::copyWith(
    std::string newText, std::optional<std::vector<ScratchpadStroke>> newStrokes) const {
  ScratchpadBlock copy = *this;
  copy.text = std::move(newText);
  // Omitted strokes leave the old ones; an empty list given removes them.
  if (newStrokes) copy.strokes = std::move(*newStrokes);
  copy.updatedAt = DateTime::now();
  return copy;
}

std::vector<ScratchpadBlock> ScratchpadPage::activeBlocks() const {
  std::vector<ScratchpadBlock> active;
  for (const auto& block : blocks) {
    if (!block.deletedAt) active.push_back(block);
  }
  return active;
}

}  // namespace quorvel
