#pragma once

#include <chrono>

#include "app/common/async/cancellation.h"
#include "app/common/async/task.h"

namespace quorvel {

// Completes after `duration` on the process-wide timer service (virtual time under
// ScopedFakeTime). Destroying the waiting task cancels the timer.
Task<void> delay(std::chrono::microseconds duration);
// As above; throws OperationCancelled as soon as `token` is cancelled (at once if it already is).
Task<void> delay(std::chrono::microseconds duration, CancellationToken token);

}  // namespace quorvel
