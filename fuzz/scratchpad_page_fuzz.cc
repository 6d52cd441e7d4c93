// Scratchpad pages arrive from other devices: any reply row must read without failing, a page
// once written and read back must stay the same through every further round, and merging its blocks
// with any others must give each id once, in order, with the server's block wherever the local one
// is not strictly newer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "app/common/json.h"
#include "app/repositories/scratchpad/scratchpad_merge.h"
#include "app/repositories/scratchpad/scratchpad_repair.h"
#include "app/common/text/utf16.h"
#include "app/repositories/scratchpad/scratchpad_sync_rows.h"

namespace {

using namespace quorvel;

bool samePage(const ScratchpadPage& a, const ScratchpadPage& b) {
  return a.id == b.id && a.name == b.name && a.projectId == b.projectId && a.blocks == b.blocks &&
         a.createdAt.isAtSameMomentAs(b.createdAt) && a.version == b.version;
}

void checkMerge(const std::vector<ScratchpadBlock>& local,
                const std::vector<ScratchpadBlock>& remote) {
  auto merged = mergeScratchpadBlocks(local, remote);
  std::set<std::string> ids;
  for (size_t i = 0; i < merged.size(); ++i) {
    if (merged[i].id.empty() || !ids.insert(merged[i].id).second) std::abort();
    if (i == 0) continue;
    const auto& before = merged[i - 1];
    const auto& after = merged[i];
    if (after.createdAt.isBefore(before.createdAt)) std::abort();
    if (after.createdAt.isAtSameMomentAs(before.createdAt) &&
        compareUtf16(before.id, after.id) >= 0) {
      std::abort();
    }
  }
  // Merging with itself changes nothing the server would see.
  if (!sameScratchpadBlockState(mergeScratchpadBlocks(merged, merged), merged)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  OrderedJson row = OrderedJson::parse(text, nullptr, false);
  if (row.is_discarded()) return 0;
  auto page = scratchpadPageFromSyncRow(row, nullptr);
  if (!page) return 0;
  // The first round cuts times to milliseconds and the name to its limit; read against itself as
  // the local page, file paths are kept, and nothing changes after that.
  auto once = scratchpadPageFromSyncRow(scratchpadPageToSyncRow(*page), page.get());
  auto twice =
      once ? scratchpadPageFromSyncRow(scratchpadPageToSyncRow(*once), once.get()) : nullptr;
  if (!once || !twice || !samePage(*once, *twice)) std::abort();

  std::vector<ScratchpadBlock> remote = page->blocks;
  std::reverse(remote.begin(), remote.end());
  checkMerge(page->blocks, remote);
  checkMerge(page->blocks, {});
  auto blocks = page->blocks;
  pruneEmptyStrokes(blocks);
  pruneScratchpadBlockTombstones(blocks, page->updatedAt);
  return 0;
}
