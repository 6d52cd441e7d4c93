/*
 * Runs the callbacks registered on a token once, when it is cancelled. The token shares ownership
 * of the state that holds them by id, while a registration has only a weak reference, so it can
 * withdraw its callback without keeping that state alive.
 */
#include "app/common/async/cancellation.h"

#include <utility>

namespace quorvel {

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() {
  if (state_->cancelled) return;
  state_->cancelled = true;
  // Keep the state alive while callbacks may drop the last other reference to it.
  std::shared_ptr<State> keep = state_;
  while (!keep->callbacks.empty()) {
    auto first = keep->callbacks.begin();
    std::function<void()> callback = std::move(first->second);
    // Erased before it runs, and the loop looks up the beginning afresh, so a callback may
    // withdraw other registrations without leaving a stale iterator here.
    keep->callbacks.erase(first);
    callback();
  }
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) {
  // Too late to wait: the callback runs at once, and the empty registration has nothing to
  // withdraw.
  if (state_->cancelled) {
    callback();
    return {};
  }
  uint64_t id = state_->nextId++;
  state_->callbacks.emplace(id, std::move(callback));
  return Registration(state_, id);
}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationToken::Registration& CancellationToken::Registration::operator=(
    Registration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void CancellationToken::Registration::reset() {
  // Does nothing if the state is gone or the callback has already been taken out to run.
  if (auto state = state_.lock()) state->callbacks.erase(id_);
  state_.reset();
  id_ = 0;
}

}  // namespace quorvel
