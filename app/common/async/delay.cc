/*
 * Suspends a coroutine until a timer fires or its token is cancelled, whichever comes first. The
 * awaiter holds both the timer and the registration, so they go away together with the waiting
 * frame.
 */
#include "app/common/async/delay.h"

#include <optional>

#include "app/common/async/timer_service.h"

namespace quorvel {
namespace {

struct DelayAwaiter {
  std::chrono::microseconds duration;
  std::optional<CancellationToken> token;
  Timer timer;
  CancellationToken::Registration registration;

  bool await_ready() const noexcept { return token && token->isCancelled(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    timer = startTimer(duration, [this, waiting] {
      // Disarm the other wake-up before resuming, as a second resume of this handle would be
      // undefined. Resuming may destroy this awaiter, so it comes last.
      registration.reset();
      waiting.resume();
    });
    if (token) {
      registration = token->onCancel([this, waiting] {
        timer.cancel();
        waiting.resume();
      });
    }
  }
  void await_resume() const {
    if (token) token->throwIfCancelled();
  }
};

}  // namespace

// The awaiters are named locals: see task.h.
Task<void> delay(std::chrono::microseconds duration) {
  DelayAwaiter awaiter{duration, std::nullopt, {}, {}};
  co_await awaiter;
}

Task<void> delay(std::chrono::microseconds duration, CancellationToken token) {
  DelayAwaiter awaiter{duration, std::move(token), {}, {}};
  co_await awaiter;
}

}  // namespace quorvel
