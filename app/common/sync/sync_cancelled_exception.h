#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/common/async/cancellation.h"

namespace quorvel {

// The session changed while a sync step ran. The engine never counts it as a failure, and spawn()
// does not report it.
class SyncCancelledException : public OperationCancelled {};

class SyncCancellationTest;

// Anything asked as a test: a lambda, a std::function (not the test itself, nor nullptr).
template <typename F>
concept SyncTestFunction =
    !std::same_as<std::remove_cvref_t<F>, SyncCancellationTest> &&
    !std::same_as<std::remove_cvref_t<F>, std::nullptr_t> && std::is_invocable_r_v<bool, F&>;

// Answers true once the pass that handed it out must stop (the session changed). The engine's
// test also carries the pass's cancellation, raised at the moment the test turns true: exchanges
// given it end when it is raised instead of running to their end.
class SyncCancellationTest {
 public:
  SyncCancellationTest() = default;
  SyncCancellationTest(std::nullptr_t) {}  // NOLINT: an empty test, as with std::function
  template <SyncTestFunction F>
  SyncCancellationTest(F test) : test_(std::move(test)) {}  // NOLINT: any test converts
  SyncCancellationTest(std::function<bool()> test, CancellationToken cancellation)
      : test_(std::move(test)), cancellation_(std::move(cancellation)) {}
  explicit SyncCancellationTest(CancellationToken cancellation)
      : cancellation_(std::move(cancellation)) {}

  bool operator()() const {
    return (cancellation_ && cancellation_->isCancelled()) || (test_ && test_());
  }
  explicit operator bool() const { return test_ || cancellation_; }
  const std::optional<CancellationToken>& cancellation() const { return cancellation_; }

 private:
  std::function<bool()> test_;
  std::optional<CancellationToken> cancellation_;
};

// Throws SyncCancelledException when the test answers true; an empty test never cancels.
inline void ensureSyncNotCancelled(const SyncCancellationTest& isCancelled) {
  if (isCancelled && isCancelled()) throw SyncCancelledException();
}

}  // namespace quorvel
