#pragma once

// Repairs of stored scratchpad blocks. Pure; the caller stores what it changed.

#include <cstddef>
#include <vector>

#include "app/models/scratchpad.h"

namespace quorvel {

// Drops the strokes without a point from every block; answers how many went. A block whose
// strokes were all empty keeps an empty stroke list.
size_t pruneEmptyStrokes(std::vector<ScratchpadBlock>& blocks);

}  // namespace quorvel
