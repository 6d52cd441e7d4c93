#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/providers/sync_collaborators.h"

namespace quorvel {

namespace list_module_sync {

// A free coroutine: it holds nothing of the lambda that starts it.
template <typename Holder>
Task<void> prune(Holder* holder, DateTime now) {
  holder->pruneDeletedData(now);
  co_return;
}

}  // namespace list_module_sync

// The sync module of a holder with lists (tasks, notes, documents): its exchange, its prune, the
// uploads its repository has pending, and what the holder adds (whether it waits for its first
// sync, a step after each successful pass).
template <typename Holder>
std::shared_ptr<SyncModuleHolder> listModuleSyncHolder(
    std::string name, Holder& holder, FunctionSyncModuleHolder::Flag awaitingFirstSync = {},
    FunctionSyncModuleHolder::Step afterPass = {}) {
  return std::make_shared<FunctionSyncModuleHolder>(
      std::move(name), exchangeThrough(holder),
      [&holder](DateTime now) { return list_module_sync::prune(&holder, now); },
      std::move(awaitingFirstSync), [&holder] { return holder.repository().pendingUploadCount(); },
      std::move(afterPass));
}

}  // namespace quorvel
