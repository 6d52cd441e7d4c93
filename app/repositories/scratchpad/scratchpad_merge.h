#pragma once

// How a page's blocks from two devices come together, block by block: each block is taken whole
// from the side that changed it last. Pure; no store, no files.

#include <cstddef>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/scratchpad.h"

namespace quorvel {

// Every block of either side with a non-empty id, once. A block on both sides is the local one
// only when it changed strictly later at millisecond precision (a tie goes to the server); a
// tombstone competes like any other version. Oldest createdAt first, then by id in UTF-16 order.
std::vector<ScratchpadBlock> mergeScratchpadBlocks(const std::vector<ScratchpadBlock>& local,
                                                   const std::vector<ScratchpadBlock>& remote);

// The same ids in the same positions, each with the same updatedAt at millisecond precision and
// the same tombstone state. Contents are not compared.
bool sameScratchpadBlockState(const std::vector<ScratchpadBlock>& a,
                              const std::vector<ScratchpadBlock>& b);

// Drops the block tombstones deleted at or before `cutoff`; answers how many went.
size_t pruneScratchpadBlockTombstones(std::vector<ScratchpadBlock>& blocks, const DateTime& cutoff);

}  // namespace quorvel
