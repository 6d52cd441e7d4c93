#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/common/async/task.h"
#include "app/services/secure_store/key_sequencer.h"
#include "app/services/secure_store/platform_secure_store.h"

namespace quorvel {

// The two secure-store entries of the sign-in session. Its operations run one after another in
// call order, so a clear is never overtaken by the second half of an earlier write.
class SessionTokenStore {
 public:
  static constexpr const char* kTokenKey = "auth_token";
  static constexpr const char* kTokenTypeKey = "auth_token_type";

  // Over the process-wide PlatformSecureStore (as it is at each call).
  SessionTokenStore() = default;
  explicit SessionTokenStore(PlatformSecureStore& store) : store_(&store) {}
  SessionTokenStore(const SessionTokenStore&) = delete;
  SessionTokenStore& operator=(const SessionTokenStore&) = delete;

  static SessionTokenStore& instance();

  // (token, tokenType), or none when no non-blank token is stored. A SecureStoreException of
  // either read reaches the caller.
  Task<std::optional<std::pair<std::string, std::string>>> readWithType();
  // A blank or missing token clears the session instead.
  Task<void> write(std::optional<std::string> token, std::optional<std::string> tokenType);
  Task<void> clear();
  // Clears a stored token in one turn, so that a write called after it stays; an unreadable
  // store leaves it for a later start.
  Task<void> clearStray();

 private:
  PlatformSecureStore& store() const { return store_ ? *store_ : PlatformSecureStore::instance(); }
  Task<std::optional<std::pair<std::string, std::string>>> readInTurn(KeySequencer::Turn turn);
  Task<void> writeInTurn(std::optional<std::string> token, std::optional<std::string> tokenType,
                         KeySequencer::Turn turn);
  Task<void> clearInTurn(KeySequencer::Turn turn);
  Task<void> clearStrayInTurn(KeySequencer::Turn turn);
  Task<void> clearBoth();

  PlatformSecureStore* store_ = nullptr;
  KeySequencer sequencer_;
};

}  // namespace quorvel
