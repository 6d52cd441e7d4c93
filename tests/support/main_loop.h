#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace quorvel::testing {

// Runs the default GLib main context until `done` holds or `timeout` passes; true when done.
bool runMainLoopUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Dispatches everything that is ready now, without blocking.
void drainMainLoop();

// A test whose work runs on the default main context; pending sources are drained after each test
// so one test's callbacks never run inside the next.
class MainLoopTest : public ::testing::Test {
 protected:
  void TearDown() override { drainMainLoop(); }

  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return runMainLoopUntil(done, timeout);
  }
};

}  // namespace quorvel::testing
