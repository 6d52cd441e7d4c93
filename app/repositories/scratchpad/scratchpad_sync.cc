// The scratchpad exchange: block files up first, the pending pages out, the reply's pages merged
// block by block into the pages as they are stored when it arrives.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/common/debug_log.h"
#include "app/models/copy_rules.h"
#include "app/repositories/module_exchange.h"
#include "app/repositories/module_store_impl.h"
#include "app/repositories/scratchpad/scratchpad_merge.h"
#include "app/repositories/scratchpad/scratchpad_page_merge.h"
#include "app/repositories/scratchpad/scratchpad_repository.h"
#include "app/repositories/scratchpad/scratchpad_sync_rows.h"
#include "app/repositories/sync/sync_exchange.h"

namespace quorvel {

namespace {

// Pages stored in one write while a reply is applied (a few megabytes of points).
constexpr size_t kPagesPerWrite = 100;

// A live block whose file this device holds and the server does not.
bool awaitsUpload(const ScratchpadBlock& block) {
  return !block.deletedAt && !block.filePath.empty() && block.storagePath.empty();
}

std::vector<std::string> filesAwaitingUpload(const std::vector<ScratchpadBlock>& blocks) {
  std::vector<std::string> paths;
  for (const auto& block : blocks) {
    if (awaitsUpload(block)) paths.push_back(block.filePath);
  }
  return paths;
}

}  // namespace

size_t ScratchpadRepository::pendingUploadCount() const { return countPendingSync(pages_); }

Task<DateTime> ScratchpadRepository::synchronize(std::string token, std::optional<DateTime> cursor,
                                                 bool fullResync, SyncCancellationTest isCancelled,
                                                 std::string tokenType) {
  ensureSyncNotCancelled(isCancelled);
  const ExchangeBounds bounds = syncPassBounds(isCancelled, kPagedSyncPassTimeLimit);
  co_await uploadPendingFiles(token, tokenType, bounds);

  OrderedJson collections = OrderedJson::object();
  collections["block_tombstones"] = true;
  collections["pages"] = pendingSyncRows(pages_, scratchpadPageToSyncRow);
  std::string path = kSyncPath;
  // The pages stay text until each is read: their points go straight into the records.
  std::vector<std::string> keptAsText(1, "pages");
  SyncReply reply = co_await exchangeSyncEnvelope(api(), std::move(path), std::move(collections),
                                                  token, cursor, fullResync, isCancelled, tokenType,
                                                  bounds, std::move(keptAsText));

  auto serverIds = co_await applyRemotePages(reply.rowsAsText("pages"), reply.marker, isCancelled);
  if (fullResync && serverIds) {
    ensureSyncNotCancelled(isCancelled);
    reconcileFullSnapshot(*serverIds, isCancelled);
  }
  co_return reply.cursor;
}

Task<void> ScratchpadRepository::uploadPendingFiles(std::string token, std::string tokenType,
                                                    ExchangeBounds bounds) {
  for (const auto& page : pages_.all()) {
    if (page->deletedAt || !hasPendingSync(*page)) continue;
    std::vector<PendingFileUpload> pending;
    for (const auto& block : page->blocks) {
      if (!awaitsUpload(block)) continue;
      pending.push_back({block.id, block.filePath, scratchpadBlockFileName(block)});
    }
    if (pending.empty()) continue;
    UploadedFiles uploaded = co_await syncFiles_->uploadRecordFiles(
        token, std::move(pending), SyncFileModule::scratchpad, page->id,
        "scratchpad upload failed for block ", tokenType, bounds);
    if (uploaded.empty()) continue;
    // The uploads may have taken minutes: patch the page as it is now, so an edit made meanwhile
    // is kept; only the uploaded blocks' server fields change, and the stamps stay.
    auto current = getPage(page->id);
    if (!current) continue;
    putPage(editedCopy(*current, [&](ScratchpadPage& copy) {
      for (auto& block : copy.blocks) takeUploadedFields(block, uploaded);
    }));
  }
}

Task<bool> ScratchpadRepository::hasRestorableBlock(std::vector<std::string> storedPaths) {
  for (auto& storedPath : storedPaths) {
    if (co_await syncFiles_->isLocalFileCurrent(std::move(storedPath))) co_return true;
  }
  co_return false;
}

Task<std::optional<std::set<std::string>>> ScratchpadRepository::applyRemotePages(
    const JsonArrayText* rows, DateTime marker, SyncCancellationTest isCancelled) {
  if (rows == nullptr) co_return std::nullopt;
  // Merged pages go to the box a batch at a time: a write per page was a good part of applying a
  // large reply. The batch is stored before every wait, so an edit made meanwhile meets it.
  std::vector<ScratchpadPagePtr> batch;
  std::unordered_map<std::string, size_t> batched;
  auto flush = [&] {
    pages_.putAll(batch);
    batch.clear();
    batched.clear();
  };
  auto stored = [&](const std::string& id) {
    auto at = batched.find(id);
    return at != batched.end() ? batch[at->second] : getPage(id);
  };
  auto put = [&](ScratchpadPagePtr page) {
    if (isCancelled && isCancelled()) flush();
    ensureSyncNotCancelled(isCancelled);
    if (auto at = batched.find(page->id); at != batched.end()) {
      batch[at->second] = std::move(page);
    } else {
      batch.push_back(std::move(page));
      batched.emplace(batch.back()->id, batch.size() - 1);
    }
    if (batch.size() >= kPagesPerWrite) flush();
  };
  std::set<std::string> serverIds;
  size_t waitingForUpload = 0;
  for (std::string_view row : rows->elements) {
    // Read before the stored page is known: the row's id names it.
    std::vector<std::string> blocksWithoutText;
    auto remote = scratchpadPageFromSyncText(row, nullptr, &blocksWithoutText);
    if (!remote) continue;
    serverIds.insert(remote->id);
    ScratchpadPagePtr local = stored(remote->id);
    if (!local) {
      stampSyncedRow(*remote, marker);
      put(std::move(remote));
      continue;
    }
    keepLocalFilePaths(*remote, *local);
    keepLocalTexts(*remote, *local, blocksWithoutText);
    auto merged = mergeScratchpadBlocks(local->blocks, remote->blocks);
    bool fileWaits = false;
    auto candidates = waitingForUpload < kMaxRowsMarkedForReupload ? filesAwaitingUpload(merged)
                                                                   : std::vector<std::string>{};
    if (!candidates.empty()) {
      flush();
      fileWaits = co_await hasRestorableBlock(std::move(candidates));
      if (fileWaits) ++waitingForUpload;
      // An edit may have been stored while the disk was asked: merge into that one.
      if (auto current = getPage(remote->id); current != local) {
        if (!current) continue;
        local = std::move(current);
        remote = scratchpadPageFromSyncText(row, local.get());
        merged = mergeScratchpadBlocks(local->blocks, remote->blocks);
      }
    }
    put(mergeScratchpadPage(*local, *remote, std::move(merged), fileWaits, marker).page);
  }
  flush();
  co_return serverIds;
}

void ScratchpadRepository::reconcileFullSnapshot(const std::set<std::string>& serverIds,
                                                 const SyncCancellationTest& isCancelled) {
  removeAfterFullResync<ScratchpadPage>(
      pages_.all(), serverIds,
      [this](const ScratchpadPagePtr& page) {
        deleteFilesOf(*page);
        pages_.remove(page->id);
      },
      isCancelled);
}

}  // namespace quorvel
