/*
 * Forwards the sync engine's session reads and profile exchange to the auth and account providers,
 * keeping no session or profile data of its own. Both adapters hold their provider by reference,
 * so it must outlive them.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/sync_collaborators.h"

namespace quorvel {

// The session holder as the sync engine reads it.
class AuthSyncSession final : public SyncSession {
 public:
  explicit AuthSyncSession(AuthProvider& auth) : auth_(auth) {}

  bool isAuthenticated() const override { return auth_.isAuthenticated(); }
  std::optional<std::string> accessToken() const override { return auth_.accessToken(); }
  std::optional<std::string> tokenType() const override { return auth_.tokenType(); }
  std::optional<std::string> email() const override { return auth_.email(); }
  sigc::connection listen(sigc::slot<void()> listener) override {
    return auth_.addListener(std::move(listener));
  }

 private:
  AuthProvider& auth_;
};

// The profile exchange of the account holder, run first in every pass.
inline std::shared_ptr<SyncModuleHolder> accountProfileSyncModule(AccountProvider& account) {
  // The empty prune and flag mean this module has nothing to purge and never asks for a first full
  // sync. A pending profile counts as one upload, otherwise zero.
  return std::make_shared<FunctionSyncModuleHolder>(
      "profile", exchangeThrough(account), FunctionSyncModuleHolder::Prune{},
      FunctionSyncModuleHolder::Flag{},
      [&account]() -> size_t { return account.isProfilePending() ? 1 : 0; });
}

}  // namespace quorvel
