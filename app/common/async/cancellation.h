#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace quorvel {

// Thrown out of an awaited operation that was cancelled. spawn() does not report it as a failure.
class OperationCancelled : public std::runtime_error {
 public:
  OperationCancelled() : std::runtime_error("operation cancelled") {}
};

// A shared cancellation flag. Copies refer to the same flag; cancelling is one-way and idempotent.
// Main thread only.
class CancellationToken {
  struct State {
    bool cancelled = false;
    uint64_t nextId = 1;
    std::map<uint64_t, std::function<void()>> callbacks;
  };

 public:
  CancellationToken();

  void cancel();
  bool isCancelled() const { return state_->cancelled; }
  void throwIfCancelled() const {
    if (isCancelled()) throw OperationCancelled();
  }

  // Runs `callback` once when the token is cancelled (at once when it already is). Callbacks run
  // inside cancel(), in registration order. Destroying the registration unregisters.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { reset(); }
    void reset();

   private:
    friend class CancellationToken;
    Registration(std::weak_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
    std::weak_ptr<State> state_;
    uint64_t id_ = 0;
  };
  [[nodiscard]] Registration onCancel(std::function<void()> callback);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorvel
