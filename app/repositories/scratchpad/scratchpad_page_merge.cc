/*
 * Joins one side's page fields with blocks that were merged beforehand and decides whether the
 * result must be uploaded. Fields and blocks are judged separately, so a page can take the
 * server's name and still carry newer local blocks.
 */
#include "app/repositories/scratchpad/scratchpad_page_merge.h"

#include <algorithm>
#include <utility>

#include "app/repositories/scratchpad/scratchpad_merge.h"
#include "app/repositories/sync/sync_exchange.h"

namespace quorvel {

ScratchpadPageMerge mergeScratchpadPage(const ScratchpadPage& local, const ScratchpadPage& remote,
                                        std::vector<ScratchpadBlock> mergedBlocks,
                                        bool fileWaitsForUpload, const DateTime& marker) {
  const bool localWins =
      hasPendingSync(local) &&
      localChangeWinsOverRow(local.version, local.updatedAt, remote.version, remote.updatedAt);
  // Compared before mergedBlocks is moved into the page below.
  const bool differs = !sameScratchpadBlockState(mergedBlocks, remote.blocks);
  const ScratchpadPage& winner = localWins ? local : remote;

  auto page = std::make_shared<ScratchpadPage>();
  page->id = local.id;
  page->name = winner.name;
  page->projectId = winner.projectId;
  page->deletedAt = winner.deletedAt;
  page->createdAt = local.createdAt.isBefore(remote.createdAt) ? local.createdAt : remote.createdAt;
  // The higher version stays whichever side won: local 3 against remote 5 stores 5, and a pending
  // result does not raise it further.
  page->version = std::max(local.version, remote.version);
  page->blocks = std::move(mergedBlocks);

  const bool pending = localWins || differs || fileWaitsForUpload;
  if (pending) {
    page->updatedAt =
        local.updatedAt.isAfter(remote.updatedAt) ? local.updatedAt : remote.updatedAt;
    page->syncedAt.reset();
  } else {
    page->updatedAt = remote.updatedAt;
    stampSyncedRow(*page, marker);
  }
  return {std::move(page), pending};
}

}  // namespace quorvel
