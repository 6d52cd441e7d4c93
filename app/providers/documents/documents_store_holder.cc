/*
 * Opens, wipes and queries a documents repository, and wraps one as the "documents" module of the
 * sync engine. The holder owns its repository, while the sync module only refers to one, so that
 * repository must outlive the module.
 */
#include "app/providers/documents/documents_store_holder.h"

#include <utility>

namespace quorvel {

Task<void> DocumentsStoreHolder::initLocalData(InitOptions options) {
  (void)options;
  co_await repository_->init();
}

Task<void> DocumentsStoreHolder::clearLocalData() { co_await repository_->clearLocalData(); }

// The open check comes first, so an unopened store is not read; lists without documents count as
// nothing.
bool DocumentsStoreHolder::hasMeaningfulLocalData() const {
  return repository_->isInitialized() && !repository_->getAllItems().empty();
}

namespace {

// A function and not a coroutine lambda: its arguments live in the coroutine frame, so the task
// needs no captures.
Task<void> pruneDocuments(DocumentsRepository* documents, DateTime now) {
  documents->pruneDeletedData(now);
  co_return;
}

}  // namespace

std::shared_ptr<SyncModuleHolder> documentsSyncModule(DocumentsRepository& documents) {
  return std::make_shared<FunctionSyncModuleHolder>(
      "documents",
      [&documents](SyncExchangeRequest request) {
        return documents.synchronize(std::move(request.token), request.cursor, request.fullResync,
                                     std::move(request.isCancelled), std::move(request.tokenType));
      },
      [&documents](DateTime now) { return pruneDocuments(&documents, now); },
      FunctionSyncModuleHolder::Flag{}, [&documents] { return documents.pendingUploadCount(); });
}

}  // namespace quorvel
