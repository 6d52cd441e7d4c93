/*
 * Settles which version of each block survives when two copies of a page meet, and compares and
 * prunes block lists. The merge returns its blocks in a fixed order, which matters to
 * sameScratchpadBlockState: it compares position by position, so the same blocks in another order
 * count as different.
 */
#include "app/repositories/scratchpad/scratchpad_merge.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "app/common/sync/sync_helpers.h"
#include "app/common/text/utf16.h"

namespace quorvel {

namespace {

bool sameMillisecond(const DateTime& a, const DateTime& b) {
  return toSyncPrecision(a).isAtSameMomentAs(toSyncPrecision(b));
}

}  // namespace

std::vector<ScratchpadBlock> mergeScratchpadBlocks(const std::vector<ScratchpadBlock>& local,
                                                   const std::vector<ScratchpadBlock>& remote) {
  std::vector<ScratchpadBlock> merged;
  // Maps each id to its index in `merged`. The indexes hold because blocks are only appended or
  // replaced in place until the sort, which comes after the last lookup.
  std::unordered_map<std::string, size_t> positions;
  merged.reserve(local.size() + remote.size());
  for (const auto& block : local) {
    if (block.id.empty()) continue;
    auto [found, added] = positions.try_emplace(block.id, merged.size());
    if (added) {
      merged.push_back(block);
    } else {
      // Within the local list the last copy of a repeated id wins, whatever its updatedAt.
      merged[found->second] = block;
    }
  }
  for (const auto& block : remote) {
    if (block.id.empty()) continue;
    // A remote block competes with whatever holds the place by then, which for a repeated remote
    // id is the earlier remote copy.
    auto [found, added] = positions.try_emplace(block.id, merged.size());
    if (added) {
      merged.push_back(block);
    } else if (!isNewerThanSynced(merged[found->second].updatedAt, block.updatedAt)) {
      merged[found->second] = block;
    }
  }
  std::sort(merged.begin(), merged.end(), [](const ScratchpadBlock& a, const ScratchpadBlock& b) {
    if (!a.createdAt.isAtSameMomentAs(b.createdAt)) return a.createdAt.isBefore(b.createdAt);
    // Ids are unique here, so this makes the order total; std::sort is not stable and could
    // otherwise order blocks of equal createdAt differently on each device.
    return compareUtf16(a.id, b.id) < 0;
  });
  return merged;
}

bool sameScratchpadBlockState(const std::vector<ScratchpadBlock>& a,
                              const std::vector<ScratchpadBlock>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ScratchpadBlock& x, const ScratchpadBlock& y) {
                      return x.id == y.id && sameMillisecond(x.updatedAt, y.updatedAt) &&
                             x.deletedAt.has_value() == y.deletedAt.has_value();
                    });
}

size_t pruneScratchpadBlockTombstones(std::vector<ScratchpadBlock>& blocks,
                                      const DateTime& cutoff) {
  return std::erase_if(blocks, [&](const ScratchpadBlock& block) {
    return block.deletedAt && !block.deletedAt->isAfter(cutoff);
  });
}

}  // namespace quorvel
