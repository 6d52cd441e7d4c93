#pragma once

#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel {

// Asynchronous operations are coroutines returning Task<T>, run on the GLib main context of the UI
// thread. Rules:
// - A Task is lazy: nothing runs until it is awaited, passed to spawn()/launch() or to blockOn().
// - Exceptions propagate to the awaiter. Nothing here calls std::terminate: an exception that
//   escapes a spawned task is reported through debugLog with the spawn's context.
// - Coroutine parameters are taken by value; a reference parameter can dangle across a suspension.
//   Long-lived owners may be captured as `this`.
// - A task is awaited once, to completion. Destroying a suspended task is allowed only while it
//   waits on a leaf of this library (delay, timers, runOnWorker, cancellation); those clean up
//   after themselves.
// - The only allocation per call is the coroutine frame; results live inside the frame.
// - Temporaries in a co_await expression: GCC 12 can destroy a temporary with a non-trivial
//   destructor twice there (a hand-written awaiter, an argument of the awaited call). Make such
//   a value a named local; code that does so points here. Task's destructor is
//   idempotent, so awaiting a task temporary is fine.
template <typename T = void>
class Task;

namespace detail {

// Hands control back when a task finishes: to the awaiter's await_suspend when the task finished
// while being started there (so long loops over ready tasks use no stack, also without tail
// calls), else to the awaiter itself.
struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <typename Promise>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) const noexcept {
    auto& promise = finished.promise();
    if (promise.startedInline || !promise.continuation) return std::noop_coroutine();
    return promise.continuation;
  }
  void await_resume() const noexcept {}
};

struct PromiseBase {
  std::coroutine_handle<> continuation;
  bool startedInline = false;

  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
};

template <typename T>
struct Promise : PromiseBase {
  std::variant<std::monostate, T, std::exception_ptr> result;

  Task<T> get_return_object() noexcept;
  template <typename U>
  requires std::is_convertible_v<U&&, T>
  void return_value(U&& value) { result.template emplace<1>(std::forward<U>(value)); }
  void unhandled_exception() noexcept { result.template emplace<2>(std::current_exception()); }

  T take() {
    if (result.index() == 2) std::rethrow_exception(std::get<2>(result));
    return std::move(std::get<1>(result));
  }
};

template <>
struct Promise<void> : PromiseBase {
  std::exception_ptr error;

  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void unhandled_exception() noexcept { error = std::current_exception(); }

  void take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using value_type = T;

  Task() = default;
  explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool isDone() const { return handle_ && handle_.done(); }

  auto operator co_await() && noexcept {
    struct Awaiter {
      std::coroutine_handle<promise_type> handle;
      bool await_ready() const noexcept { return handle.done(); }
      bool await_suspend(std::coroutine_handle<> awaiting) const {
        auto& promise = handle.promise();
        promise.continuation = awaiting;
        promise.startedInline = true;
        handle.resume();
        if (handle.done()) return false;  // finished at once: carry on without suspending
        promise.startedInline = false;
        return true;
      }
      T await_resume() const { return handle.promise().take(); }
    };
    return Awaiter{handle_};
  }
  // Awaiting an lvalue task is the same as awaiting it moved; the task stays owned here.
  auto operator co_await() & noexcept { return std::move(*this).operator co_await(); }

  // Low-level access for the runners in this folder.
  std::coroutine_handle<promise_type> handle() const { return handle_; }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  std::coroutine_handle<promise_type> handle_;
};

namespace detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// A coroutine that starts at once and frees itself at the end; the building block of spawn and
// whenAll. Its body must not let exceptions escape.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
};

}  // namespace detail

// The awaited value type of a Task, with void replaced by std::monostate (for tuples and vectors).
template <typename T>
using NonVoid = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

}  // namespace quorvel
