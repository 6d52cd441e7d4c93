#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/common/state/change_notifier.h"

namespace quorvel {

// One assistant change awaiting keep or undo. The message is already localized.
struct AiPendingChange {
  std::string message;
  std::function<Task<void>()> onAccept;
  std::function<Task<void>()> onUndo;
};

// The one application-wide slot of an assistant change. A tool claims it before its request, then
// either hands the claim to a shown change or releases it, so no two assistant changes overlap.
// A shown change is dropped (and stays applied) 60 s later unless kept or undone first. Nothing
// is stored.
class AiPendingChangeProvider : public ChangeNotifier {
 public:
  static constexpr std::chrono::seconds kReviewTime{60};

  AiPendingChangeProvider() = default;
  ~AiPendingChangeProvider() override;

  const std::optional<AiPendingChange>& pendingChange() const { return pendingChange_; }
  bool isResolving() const { return isResolving_; }
  bool isClaimed() const { return isClaimed_; }
  // Claimed, pending or resolving: a change-making tool must not start.
  bool isTaken() const { return isClaimed_ || isResolving_ || pendingChange_.has_value(); }

  // False, changing nothing, when the slot is taken.
  bool claim();
  void releaseClaim();
  // Refused (false) only without a claim while a change is pending or resolving.
  bool showPendingChange(std::string message, std::function<Task<void>()> onAccept,
                         std::function<Task<void>()> onUndo);
  // Run the change's callback once, then free the slot, also when the callback throws (the error
  // is passed on). Nothing happens without a change or while one resolves.
  Task<void> accept();
  Task<void> undo();

 private:
  Task<void> resolve(bool keep);
  void clearPendingChange();
  void onReviewTimeUp();

  std::optional<AiPendingChange> pendingChange_;
  Timer reviewTimer_;
  bool isResolving_ = false;
  bool isClaimed_ = false;
};

// Gives a claim back when a tool leaves without handing it to a shown change.
class AiClaimGuard {
 public:
  explicit AiClaimGuard(AiPendingChangeProvider& pending) : pending_(pending) {}
  ~AiClaimGuard() {
    if (!handedOver_) pending_.releaseClaim();
  }
  AiClaimGuard(const AiClaimGuard&) = delete;
  AiClaimGuard& operator=(const AiClaimGuard&) = delete;
  void handOver() { handedOver_ = true; }

 private:
  AiPendingChangeProvider& pending_;
  bool handedOver_ = false;
};

}  // namespace quorvel
