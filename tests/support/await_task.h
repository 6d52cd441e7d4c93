#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/async/task.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {

// Runs the main loop until `task` is done (failing the test after `timeout`) and returns its value
// or rethrows its exception.
template <typename T>
T awaitTask(Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  TaskHandle<T> handle = launch(std::move(task));
  if (!runMainLoopUntil([&handle] { return handle.isDone(); }, timeout)) {
    ADD_FAILURE() << "task did not finish in time";
    throw std::runtime_error("task did not finish in time");
  }
  return handle.get();
}

}  // namespace quorvel::testing
