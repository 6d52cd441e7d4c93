/*
 * Keeps a single slot that can move from free to claimed, to a pending change, to resolving and
 * back to free, notifying listeners at each step. Claiming is refused unless the slot is free, and
 * showing a change uses up the claim. Keep, undo and the timer all end in the same clearing step.
 */
#include "app/providers/ai/ai_pending_change_provider.h"

#include <exception>
#include <utility>

namespace quorvel {

// The timer's callback captures this object, so it must not fire after destruction.
AiPendingChangeProvider::~AiPendingChangeProvider() { reviewTimer_.cancel(); }

bool AiPendingChangeProvider::claim() {
  if (isTaken()) return false;
  isClaimed_ = true;
  notifyListeners();
  return true;
}

void AiPendingChangeProvider::releaseClaim() {
  if (!isClaimed_) return;
  isClaimed_ = false;
  notifyListeners();
}

bool AiPendingChangeProvider::showPendingChange(std::string message,
                                                std::function<Task<void>()> onAccept,
                                                std::function<Task<void>()> onUndo) {
  if (!isClaimed_ && (pendingChange_ || isResolving_)) return false;
  isClaimed_ = false;
  pendingChange_ = AiPendingChange{std::move(message), std::move(onAccept), std::move(onUndo)};
  reviewTimer_ = startTimer(kReviewTime, [this] { onReviewTimeUp(); });
  notifyListeners();
  return true;
}

void AiPendingChangeProvider::onReviewTimeUp() {
  // A running keep or undo owns the slot until it ends, so its end can never clear a change that
  // another tool made meanwhile.
  if (isResolving_) return;
  clearPendingChange();
}

Task<void> AiPendingChangeProvider::accept() { return resolve(true); }

Task<void> AiPendingChangeProvider::undo() { return resolve(false); }

Task<void> AiPendingChangeProvider::resolve(bool keep) {
  if (!pendingChange_ || isResolving_) co_return;
  // Held in this frame, the callable and its captures outlive every suspension of its coroutine.
  std::function<Task<void>()> callback = keep ? pendingChange_->onAccept : pendingChange_->onUndo;
  isResolving_ = true;
  notifyListeners();
  std::exception_ptr failure;
  try {
    if (callback) co_await callback();
  } catch (...) {
    failure = std::current_exception();
  }
  clearPendingChange();
  // Rethrown only now, so the slot is already free when the caller sees the error.
  if (failure) std::rethrow_exception(failure);
}

void AiPendingChangeProvider::clearPendingChange() {
  reviewTimer_.cancel();
  pendingChange_.reset();
  isResolving_ = false;
  isClaimed_ = false;
  notifyListeners();
}

}  // namespace quorvel
