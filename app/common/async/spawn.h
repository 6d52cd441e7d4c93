#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <variant>

#include "app/common/async/task.h"

namespace quorvel {

// Starts `task` now, without waiting: it runs until its first suspension before spawn returns. An
// exception that escapes it is reported through debugLog as "<context> failed: <what>"; an
// OperationCancelled is not reported. Nothing escapes to the caller, nothing terminates.
void spawn(Task<void> task, std::string context);

// Spawned tasks that have not finished yet (tests use it to check that nothing is left running).
size_t spawnedTaskCount();

// The state of a task started with launch(): tests and runners poll it instead of awaiting.
template <typename T>
class TaskHandle {
 public:
  bool isDone() const { return state_->result.index() != 0; }
  // The task's value, or its exception rethrown. Only once it is done, and only once.
  T get() {
    if (state_->result.index() == 2) std::rethrow_exception(std::get<2>(state_->result));
    if constexpr (!std::is_void_v<T>) return std::move(std::get<1>(state_->result));
  }
  bool failed() const { return state_->result.index() == 2; }

 private:
  template <typename U>
  friend TaskHandle<U> launch(Task<U> task);
  struct State {
    std::variant<std::monostate, NonVoid<T>, std::exception_ptr> result;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

namespace detail {

template <typename T, typename State>
Detached runLaunched(Task<T> task, std::shared_ptr<State> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->result.template emplace<1>();
    } else {
      state->result.template emplace<1>(co_await std::move(task));
    }
  } catch (...) {
    state->result.template emplace<2>(std::current_exception());
  }
}

}  // namespace detail

// Starts `task` now and returns a handle to poll. Dropping the handle lets the task run on.
template <typename T>
TaskHandle<T> launch(Task<T> task) {
  TaskHandle<T> handle;
  detail::runLaunched(std::move(task), handle.state_);
  return handle;
}

}  // namespace quorvel
