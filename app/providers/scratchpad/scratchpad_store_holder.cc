/*
 * Passes the store's opening, wiping and emptiness check straight to the repository, and wraps
 * that repository in callbacks through which the sync engine exchanges pages, purges tombstones
 * and counts pending uploads.
 */
#include "app/providers/scratchpad/scratchpad_store_holder.h"

#include <string>
#include <utility>

#include "app/common/sync/sync_endpoint.h"

namespace quorvel {

Task<void> ScratchpadStoreHolder::initLocalData(InitOptions) { co_await repository_->init(); }

Task<void> ScratchpadStoreHolder::clearLocalData() { co_await repository_->clearLocalData(); }

bool ScratchpadStoreHolder::hasMeaningfulLocalData() const {
  // While the repository reports itself uninitialized the answer is false and the pages are not
  // read.
  return repository_->isInitialized() && !repository_->getPages().empty();
}

namespace {

Task<void> prunePages(ScratchpadRepository* repository, DateTime now) {
  repository->pruneDeletedData(now);
  co_return;
}

}  // namespace

// The callbacks keep a bare pointer to the holder's repository, so the holder must outlive the
// returned module.
std::shared_ptr<SyncModuleHolder> scratchpadSyncModule(ScratchpadStoreHolder& scratchpad) {
  ScratchpadRepository* repository = &scratchpad.repository();
  return std::make_shared<FunctionSyncModuleHolder>(
      std::string(kScratchpadSyncEndpoint.name),
      [repository](SyncExchangeRequest request) {
        return repository->synchronize(std::move(request.token), request.cursor, request.fullResync,
                                       std::move(request.isCancelled),
                                       std::move(request.tokenType));
      },
      [repository](DateTime now) { return prunePages(repository, now); },
      FunctionSyncModuleHolder::Flag{}, [repository] { return repository->pendingUploadCount(); });
}

}  // namespace quorvel
