#pragma once

#include "app/providers/module_data_holder.h"
#include "app/providers/sync_provider.h"

namespace quorvel {

// The sync engine behind the gate that start-up and the sign-in seeding drive.
class SyncProviderGate final : public SyncGate {
 public:
  explicit SyncProviderGate(SyncProvider& sync) : sync_(sync) {}

  Task<void> beginSessionSeed() override { return sync_.beginSessionSeed(); }
  void markModulesReady(bool triggerSync) override { sync_.markModulesReady(triggerSync); }
  Task<void> fullResyncNow() override { return sync_.fullResyncNow(); }
  Task<void> awaitIdle() override { return sync_.awaitIdle(); }

 private:
  SyncProvider& sync_;
};

}  // namespace quorvel
