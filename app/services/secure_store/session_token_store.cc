/*
 * Keeps a token and its type as two entries of the secure store and makes each operation on the
 * pair a single step towards the others. Every public method takes a turn on this class's own
 * sequencer and passes it to a coroutine, which then calls the store entry by entry. The store has
 * its own line per key underneath, so the session turn is always taken first and the key turns
 * inside it.
 */
#include "app/services/secure_store/session_token_store.h"

#include "app/common/text/unicode_text.h"

namespace quorvel {

namespace {

// Names the one line that all operations share; it is not a key in the secure store.
constexpr const char* kSession = "session";
constexpr const char* kDefaultTokenType = "Bearer";

// Missing and blank text both come out empty, so callers have a single case to test.
std::string trimmedToken(const std::optional<std::string>& text) {
  return text ? std::string(trimUnicode(*text)) : std::string();
}

}  // namespace

SessionTokenStore& SessionTokenStore::instance() {
  static SessionTokenStore store;
  return store;
}

Task<std::optional<std::pair<std::string, std::string>>> SessionTokenStore::readWithType() {
  return readInTurn(sequencer_.enqueue(kSession));
}

Task<void> SessionTokenStore::write(std::optional<std::string> token,
                                    std::optional<std::string> tokenType) {
  return writeInTurn(std::move(token), std::move(tokenType), sequencer_.enqueue(kSession));
}

Task<void> SessionTokenStore::clear() { return clearInTurn(sequencer_.enqueue(kSession)); }

Task<void> SessionTokenStore::clearStray() {
  return clearStrayInTurn(sequencer_.enqueue(kSession));
}

Task<std::optional<std::pair<std::string, std::string>>> SessionTokenStore::readInTurn(
    KeySequencer::Turn turn) {
  auto ready = turn.ready();
  co_await ready;
  // Calls are named tasks: see task.h.
  auto tokenRead = store().read(kTokenKey);
  std::string token = trimmedToken(co_await tokenRead);
  // Without a token the type is not even read, so a type left alone never counts as a session.
  if (token.empty()) co_return std::nullopt;
  auto typeRead = store().read(kTokenTypeKey);
  std::string type = trimmedToken(co_await typeRead);
  if (type.empty()) type = kDefaultTokenType;
  co_return std::make_pair(std::move(token), std::move(type));
}

Task<void> SessionTokenStore::writeInTurn(std::optional<std::string> token,
                                          std::optional<std::string> tokenType,
                                          KeySequencer::Turn turn) {
  auto ready = turn.ready();
  co_await ready;
  std::string cleanToken = trimmedToken(token);
  if (cleanToken.empty()) {
    co_await clearBoth();
    co_return;
  }
  std::string type = trimmedToken(tokenType);
  if (type.empty()) type = kDefaultTokenType;
  // The two writes are separate steps, but a readWithType called meanwhile waits for this turn and
  // cannot see a new token with an old type.
  auto tokenWrite = store().write(kTokenKey, std::move(cleanToken));
  co_await tokenWrite;
  auto typeWrite = store().write(kTokenTypeKey, std::move(type));
  co_await typeWrite;
}

Task<void> SessionTokenStore::clearInTurn(KeySequencer::Turn turn) {
  auto ready = turn.ready();
  co_await ready;
  co_await clearBoth();
}

Task<void> SessionTokenStore::clearStrayInTurn(KeySequencer::Turn turn) {
  auto ready = turn.ready();
  co_await ready;
  {
    // Scoped: a finished read holds its key's turn until its task goes, and the clear below
    // takes the same key.
    auto tokenRead = store().read(kTokenKey);
    try {
      if (trimmedToken(co_await tokenRead).empty()) co_return;
    } catch (const SecureStoreException&) {
      co_return;
    }
  }
  co_await clearBoth();
}

// Runs under the caller's session turn. Calling clear() from inside a turn would queue behind that
// same turn and wait forever.
Task<void> SessionTokenStore::clearBoth() {
  auto tokenRemove = store().remove(kTokenKey);
  co_await tokenRemove;
  auto typeRemove = store().remove(kTokenTypeKey);
  co_await typeRemove;
}

}  // namespace quorvel
