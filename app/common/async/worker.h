#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/common/async/task.h"

namespace quorvel {

namespace detail {

// Shared between the awaiting frame (main thread) and the worker. `abandoned` is read and written
// on the main thread only.
struct WorkerJob {
  virtual ~WorkerJob() = default;
  virtual void run() noexcept = 0;
  std::coroutine_handle<> waiter;
  bool abandoned = false;
  void* context = nullptr;  // the GMainContext to resume on
};

void submitWorkerJob(std::shared_ptr<WorkerJob> job);

template <typename R, typename F>
struct WorkerJobFor final : WorkerJob {
  explicit WorkerJobFor(F function) : function(std::move(function)) {}
  void run() noexcept override {
    try {
      if constexpr (std::is_void_v<R>) {
        function();
        result.template emplace<1>();
      } else {
        result.template emplace<1>(function());
      }
    } catch (...) {
      result.template emplace<2>(std::current_exception());
    }
  }
  F function;
  std::variant<std::monostate, NonVoid<R>, std::exception_ptr> result;
};

template <typename R, typename F>
struct WorkerAwaiter {
  std::shared_ptr<WorkerJobFor<R, F>> job;

  WorkerAwaiter(std::shared_ptr<WorkerJobFor<R, F>> job) : job(std::move(job)) {}
  WorkerAwaiter(const WorkerAwaiter&) = delete;
  WorkerAwaiter& operator=(const WorkerAwaiter&) = delete;
  ~WorkerAwaiter() { job->abandoned = true; }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    job->waiter = waiting;
    submitWorkerJob(job);
  }
  R await_resume() {
    if (job->result.index() == 2) std::rethrow_exception(std::get<2>(job->result));
    if constexpr (!std::is_void_v<R>) return std::move(std::get<1>(job->result));
  }
};

}  // namespace detail

// Runs `function` on a worker thread and resumes the awaiting coroutine on the main context of the
// thread that awaited (the UI thread). An exception of `function` is rethrown there. Worker code
// touches no state holder and no widget. Destroying the waiting task lets the work finish unseen.
// The result is returned by value (a reference result is copied).
template <typename F>
Task<std::decay_t<std::invoke_result_t<F&>>> runOnWorker(F function) {
  using R = std::decay_t<std::invoke_result_t<F&>>;
  // A named awaiter: see task.h.
  detail::WorkerAwaiter<R, F> awaiter(
      std::make_shared<detail::WorkerJobFor<R, F>>(std::move(function)));
  co_return co_await awaiter;
}

}  // namespace quorvel
