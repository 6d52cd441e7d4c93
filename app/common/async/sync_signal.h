#pragma once

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

// A one-shot completion that any number of coroutines await, before or after it is set. Copies
// share one state; a waiter awaits a copy of its own (a named local), which keeps the state.
// Waiters resume inside set(), in the order they began waiting, so the caller calls it as its last
// step. Main thread only.
class SyncSignal {
  struct State {
    bool set = false;
    std::vector<std::coroutine_handle<>> waiters;
  };

 public:
  SyncSignal() : state_(std::make_shared<State>()) {}

  bool isSet() const { return state_->set; }
  bool sameAs(const SyncSignal& other) const { return state_ == other.state_; }

  void set() {
    if (state_->set) return;
    state_->set = true;
    std::shared_ptr<State> keep = state_;
    std::vector<std::coroutine_handle<>> waiters = std::exchange(keep->waiters, {});
    for (std::coroutine_handle<> waiter : waiters) waiter.resume();
  }

  auto operator co_await() const noexcept {
    struct Awaiter {
      State* state;
      bool await_ready() const noexcept { return state->set; }
      void await_suspend(std::coroutine_handle<> waiter) const { state->waiters.push_back(waiter); }
      void await_resume() const noexcept {}
    };
    return Awaiter{state_.get()};
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorvel
