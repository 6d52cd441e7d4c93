#pragma once

#include <functional>

#include "app/common/async/cancellation.h"

namespace quorvel {

// The session changed while a sync step ran. The engine never counts it as a failure, and spawn()
// does not report it.
class SyncCancelledException : public OperationCancelled {};

// Answers true once the pass that handed it out must stop (the session changed).
using SyncCancellationTest = std::function<bool()>;

// Throws SyncCancelledException when the test answers true; an empty test never cancels.
inline void ensureSyncNotCancelled(const SyncCancellationTest& isCancelled) {
  if (isCancelled && isCancelled()) throw SyncCancelledException();
}

}  // namespace quorvel
