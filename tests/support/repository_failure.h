#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "app/common/common_repository_exception.h"
#include "tests/support/await_task.h"

namespace quorvel::testing {

// Runs `task` and returns the CommonRepositoryException it fails with; fails the test when it
// succeeds or fails otherwise.
template <typename T>
CommonRepositoryException failureOf(Task<T> task) {
  try {
    awaitTask(std::move(task));
  } catch (const CommonRepositoryException& error) {
    return error;
  }
  ADD_FAILURE() << "expected a CommonRepositoryException";
  return CommonRepositoryException("none");
}

}  // namespace quorvel::testing
