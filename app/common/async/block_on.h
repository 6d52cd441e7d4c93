#pragma once

#include <functional>

#include "app/common/async/spawn.h"
#include "app/common/async/task.h"

namespace quorvel {

namespace detail {
void iterateMainContextUntil(const std::function<bool()>& done);
}

// Tests and tools only: runs the default main context until `task` is done and returns its value
// (or rethrows). Under ScopedFakeTime, timers only move when the test advances them, so drive such
// tasks with launch() and advance() instead.
template <typename T>
T blockOn(Task<T> task) {
  TaskHandle<T> handle = launch(std::move(task));
  detail::iterateMainContextUntil([&handle] { return handle.isDone(); });
  return handle.get();
}

}  // namespace quorvel
