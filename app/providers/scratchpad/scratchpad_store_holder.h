#pragma once

#include <memory>

#include "app/common/async/task.h"
#include "app/providers/module_data_holder.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/scratchpad/scratchpad_repository.h"

namespace quorvel {

// The scratchpad's pages for start-up, the sign-out wipe and the sync engine, until the
// scratchpad's state holder takes them over: it opens the store, empties it, and lends the
// engine the pages' exchange. It holds no state of its own and notifies no one.
class ScratchpadStoreHolder final : public ModuleDataHolder {
 public:
  explicit ScratchpadStoreHolder(std::unique_ptr<ScratchpadRepository> repository)
      : repository_(std::move(repository)) {}

  ScratchpadRepository& repository() const { return *repository_; }

  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;
  bool hasMeaningfulLocalData() const override;

 private:
  std::unique_ptr<ScratchpadRepository> repository_;
};

// The pages' exchange and tombstone purge as the sync engine runs them ("scratchpad").
std::shared_ptr<SyncModuleHolder> scratchpadSyncModule(ScratchpadStoreHolder& scratchpad);

}  // namespace quorvel
