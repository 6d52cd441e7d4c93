#pragma once

#include <memory>

#include "app/providers/module_data_holder.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/documents/documents_repository.h"

namespace quorvel {

// The documents store as start-up, the sign-out wipe and the sync engine drive it, until the
// documents page brings its state holder: opening it rewrites old file paths and moves documents
// whose list is gone; the wipe takes the files and the four boxes.
class DocumentsStoreHolder final : public ModuleDataHolder {
 public:
  explicit DocumentsStoreHolder(std::unique_ptr<DocumentsRepository> repository)
      : repository_(std::move(repository)) {}

  DocumentsRepository& repository() const { return *repository_; }

  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;
  bool hasMeaningfulLocalData() const override;

 private:
  std::unique_ptr<DocumentsRepository> repository_;
};

// The documents exchange in the engine's pass, with the prune after a full resync.
std::shared_ptr<SyncModuleHolder> documentsSyncModule(DocumentsRepository& documents);

}  // namespace quorvel
