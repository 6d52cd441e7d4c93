#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/common/async/task.h"

namespace quorvel {

namespace detail {

// Waits for a platform facade's completion callback. The callback may come at once (inside the
// call) or later from the main loop; a second call of it is ignored.
template <typename R>
class FacadeCallAwaiter {
  struct State {
    std::optional<R> result;
    std::coroutine_handle<> waiter;
    bool starting = false;
  };

 public:
  using Start = std::function<void(std::function<void(R)>)>;

  explicit FacadeCallAwaiter(Start start)
      : start_(std::move(start)), state_(std::make_shared<State>()) {}
  FacadeCallAwaiter(const FacadeCallAwaiter&) = delete;
  FacadeCallAwaiter& operator=(const FacadeCallAwaiter&) = delete;
  // A task destroyed while it waits is never resumed.
  ~FacadeCallAwaiter() { state_->waiter = {}; }

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> waiting) {
    state_->starting = true;
    std::weak_ptr<State> weak = state_;
    try {
      start_([weak](R result) {
        auto state = weak.lock();
        if (!state || state->result) return;
        state->result.emplace(std::move(result));
        if (state->starting) return;
        if (auto waiter = std::exchange(state->waiter, {})) waiter.resume();
      });
    } catch (...) {
      state_->starting = false;
      throw;
    }
    state_->starting = false;
    if (state_->result) return false;
    state_->waiter = waiting;
    return true;
  }
  R await_resume() { return std::move(*state_->result); }

 private:
  Start start_;
  std::shared_ptr<State> state_;
};

}  // namespace detail

// Starts a callback-style facade call and completes with the value its callback receives. An
// exception thrown by `start` itself reaches the awaiter.
template <typename R>
Task<R> callFacade(std::function<void(std::function<void(R)>)> start) {
  // A named awaiter: see task.h.
  detail::FacadeCallAwaiter<R> awaiter(std::move(start));
  co_return co_await awaiter;
}

}  // namespace quorvel
