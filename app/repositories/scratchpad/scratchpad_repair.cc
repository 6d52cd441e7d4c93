/*
 * Removes strokes that have no points from the given blocks in place, leaving the blocks' own
 * timestamps as they are.
 */
#include "app/repositories/scratchpad/scratchpad_repair.h"

#include <vector>

namespace quorvel {

size_t pruneEmptyStrokes(std::vector<ScratchpadBlock>& blocks) {
  size_t dropped = 0;
  for (auto& block : blocks) {
    dropped += std::erase_if(block.strokes,
                             [](const ScratchpadStroke& stroke) { return stroke.points.empty(); });
  }
  return dropped;
}

}  // namespace quorvel
