#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/state/change_notifier.h"
#include "app/models/pending_invitation.h"

namespace quorvel {

class InvitationsRepository;

enum class InvitationAnswer { accept, decline };

// The invitations waiting for the signed-in user, in the server's order. In memory only: a start
// begins empty until the first refresh. Lives for the process; UI thread only.
//
// Replies come back in any order: only the reply of the latest refresh is applied, and not after
// the sign-out wipe, so a late reply never brings back another account's invitations; an
// invitation answered while a refresh was on its way is not brought back by its reply either.
class InvitationsProvider : public ChangeNotifier {
 public:
  // Over its own repository on the configured backend.
  InvitationsProvider();
  explicit InvitationsProvider(std::unique_ptr<InvitationsRepository> repository);
  ~InvitationsProvider() override;

  const std::vector<PendingInvitation>& invitations() const { return invitations_; }
  std::size_t count() const { return invitations_.size(); }
  // The latest refresh with a token is running.
  bool isLoading() const { return loading_; }
  // The last refresh failed; the list is the one from before it.
  bool hasError() const { return hasError_; }

  // Without a token (signed out, guest): an empty list and no request. Never throws.
  Task<void> refresh(std::optional<std::string> token, std::optional<std::string> tokenType);
  // True when the server took the answer; the invitation then leaves the list (no reload).
  // Without a token: false and no request.
  Task<bool> respond(std::string id, InvitationAnswer answer, std::optional<std::string> token,
                     std::optional<std::string> tokenType);
  // The sign-out wipe: empties the list and the error flag; replies still on their way are
  // dropped.
  void clearLocalData();

 private:
  std::unique_ptr<InvitationsRepository> repository_;
  std::vector<PendingInvitation> invitations_;
  bool loading_ = false;
  bool hasError_ = false;
  // The number of the latest refresh (or wipe); a reply of another number is stale.
  uint64_t latest_ = 0;
  // Answered since the latest refresh began: its reply may still hold them.
  std::unordered_set<std::string> answeredDuringRefresh_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
