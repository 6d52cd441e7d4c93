#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "app/common/async/task.h"

namespace quorvel {

// "In parallel": whenAll starts every member at once (in argument order, each running until its
// first suspension), waits until all have finished, then gives their values in argument order
// (void members give std::monostate). When members fail, it waits for the rest and rethrows the
// first failure in time.
namespace detail {

struct WhenAllLatch {
  size_t remaining = 0;
  std::coroutine_handle<> waiter;
  std::exception_ptr firstError;

  bool await_ready() const noexcept { return remaining == 0; }
  void await_suspend(std::coroutine_handle<> awaiting) noexcept { waiter = awaiting; }
  void await_resume() const {
    if (firstError) std::rethrow_exception(firstError);
  }
};

// A member: frees its own frame and hands over to the waiter when it is the last to finish.
struct WhenAllMember {
  struct promise_type {
    WhenAllLatch* latch = nullptr;

    WhenAllMember get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() const noexcept { return {}; }
    auto final_suspend() const noexcept {
      struct Final {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept {
          WhenAllLatch* latch = self.promise().latch;
          self.destroy();
          if (--latch->remaining == 0 && latch->waiter) return latch->waiter;
          return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
      };
      return Final{};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
};

// Gets the latch into the member's promise before its body runs.
struct BindLatch {
  WhenAllLatch* latch;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<WhenAllMember::promise_type> self) const noexcept {
    self.promise().latch = latch;
    return false;
  }
  void await_resume() const noexcept {}
};

template <typename T>
WhenAllMember runMember(Task<T> task, WhenAllLatch* latch, std::optional<NonVoid<T>>* slot) {
  co_await BindLatch{latch};
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      slot->emplace();
    } else {
      slot->emplace(co_await std::move(task));
    }
  } catch (...) {
    if (!latch->firstError) latch->firstError = std::current_exception();
  }
}

}  // namespace detail

template <typename... Ts>
Task<std::tuple<NonVoid<Ts>...>> whenAll(Task<Ts>... tasks) {
  detail::WhenAllLatch latch;
  latch.remaining = sizeof...(Ts);
  std::tuple<std::optional<NonVoid<Ts>>...> slots;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (detail::runMember(std::move(tasks), &latch, &std::get<I>(slots)), ...);
  }
  (std::index_sequence_for<Ts...>{});
  co_await latch;
  co_return std::apply(
      [](auto&... slot) { return std::tuple<NonVoid<Ts>...>(std::move(*slot)...); }, slots);
}

template <typename T>
Task<std::vector<NonVoid<T>>> whenAll(std::vector<Task<T>> tasks) {
  detail::WhenAllLatch latch;
  latch.remaining = tasks.size();
  std::vector<std::optional<NonVoid<T>>> slots(tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    detail::runMember(std::move(tasks[i]), &latch, &slots[i]);
  }
  co_await latch;
  std::vector<NonVoid<T>> values;
  values.reserve(slots.size());
  for (auto& slot : slots) values.push_back(std::move(*slot));
  co_return values;
}

}  // namespace quorvel
