/*
 * Keeps the in-memory list of pending invitations in step with the server and tells listeners when
 * it changes. A refresh takes a number from a shared counter, awaits the repository and applies
 * the reply only if that number is still the latest. Answers accepted meanwhile are remembered by
 * id, so that the reply can be filtered before it replaces the list. The sign-out wipe advances
 * the same counter.
 */
#include "app/providers/invitations/invitations_provider.h"

#include <algorithm>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/repositories/invitations_repository.h"

namespace quorvel {
namespace {

// A missing token and one of white space only both come out empty, which callers treat as signed
// out.
std::string bearerOf(const std::optional<std::string>& token) {
  return token ? std::string(trimUnicode(*token)) : std::string();
}

}  // namespace

InvitationsProvider::InvitationsProvider()
    : InvitationsProvider(std::make_unique<InvitationsRepository>()) {}

InvitationsProvider::InvitationsProvider(std::unique_ptr<InvitationsRepository> repository)
    : repository_(std::move(repository)) {}

InvitationsProvider::~InvitationsProvider() { *alive_ = false; }

Task<void> InvitationsProvider::refresh(std::optional<std::string> token,
                                        std::optional<std::string> tokenType) {
  const std::string bearer = bearerOf(token);
  // If refresh 4 is waiting when refresh 5 starts, 4 finds latest_ at 5 and returns without
  // touching the list or flags.
  const uint64_t number = ++latest_;
  answeredDuringRefresh_.clear();
  if (bearer.empty()) {
    // A refresh on its way belongs to the session that ended: it neither loads nor lands.
    invitations_.clear();
    hasError_ = false;
    loading_ = false;
    notifyListeners();
    co_return;
  }
  loading_ = true;
  notifyListeners();
  std::weak_ptr<bool> alive = alive_;
  std::optional<std::vector<PendingInvitation>> reply;
  std::string type = tokenType.value_or("Bearer");
  try {
    reply = co_await repository_->pending(bearer, std::move(type));
  } catch (...) {
    // Every failure keeps what was shown (time-out, no connection, refusal, unreadable reply).
  }
  // Expiry is tested first: latest_ is a member and must not be read once the provider is gone.
  if (alive.expired() || number != latest_) co_return;
  if (reply) {
    std::erase_if(*reply, [this](const PendingInvitation& invitation) {
      return answeredDuringRefresh_.contains(invitation.id);
    });
    invitations_ = std::move(*reply);
    hasError_ = false;
  } else {
    hasError_ = true;
  }
  answeredDuringRefresh_.clear();
  loading_ = false;
  notifyListeners();
}

Task<bool> InvitationsProvider::respond(std::string id, InvitationAnswer answer,
                                        std::optional<std::string> token,
                                        std::optional<std::string> tokenType) {
  const std::string bearer = bearerOf(token);
  if (bearer.empty()) co_return false;
  std::weak_ptr<bool> alive = alive_;
  try {
    const std::string type = tokenType.value_or("Bearer");
    if (answer == InvitationAnswer::accept) {
      co_await repository_->accept(id, bearer, type);
    } else {
      co_await repository_->decline(id, bearer, type);
    }
  } catch (...) {
    co_return false;
  }
  // The server has already taken the answer, so the result is true even with no list left to
  // update.
  if (alive.expired()) co_return true;
  if (loading_) answeredDuringRefresh_.insert(id);
  std::erase_if(invitations_,
                [&id](const PendingInvitation& invitation) { return invitation.id == id; });
  notifyListeners();
  co_return true;
}

void InvitationsProvider::clearLocalData() {
  // A stale refresh returns before resetting loading_, so the flag is cleared here.
  ++latest_;
  answeredDuringRefresh_.clear();
  invitations_.clear();
  hasError_ = false;
  loading_ = false;
  notifyListeners();
}

}  // namespace quorvel
