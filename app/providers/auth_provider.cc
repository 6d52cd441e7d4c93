/*
 * Runs the sign-in session: a flow sets the state to loading, awaits the repository and turns the
 * reply into a signed-in state, an error or a two-factor challenge, and listeners hear of each
 * change. Identity and token live in memory, in preferences and in the token store; background
 * writes are counted so that a sign-out can wait for them and clear last. A reply may arrive after
 * the user has moved on, so the flows remember attempt_ before awaiting and compare it afterwards.
 * At start the session is rebuilt from storage first and checked with the server in the
 * background.
 */
#include "app/providers/auth_provider.h"

#include <exception>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/account_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/auth_result.h"
#include "app/repositories/sync_state_repository.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/services/secure_store/secure_store_exception.h"
#include "app/services/secure_store/session_token_store.h"

namespace quorvel {
namespace {

std::string normalizedEmail(std::string_view email) { return LocalDataOwner::normalize(email); }

// Missing, empty and whitespace-only text all count as blank, so a token such as "  " is treated
// as no token.
bool isBlank(const std::optional<std::string>& text) { return !text || trimUnicode(*text).empty(); }

// The parameters are taken by value because they then live in the coroutine frame: the repository
// and both strings last until the request ends, even if the provider is destroyed first.
Task<void> signOutDetached(std::shared_ptr<AuthRepository> repository, std::string token,
                           std::string tokenType) {
  co_await repository->signOut(std::move(token), std::move(tokenType));
}

}  // namespace

AuthProvider::AuthProvider() : repository_(std::make_shared<AuthRepository>()) {}

AuthProvider::AuthProvider(std::unique_ptr<AuthRepository> repository, SessionTokenStore* tokens,
                           PlatformSecureStore* secureStore)
    : repository_(std::move(repository)), tokens_(tokens), secureStore_(secureStore) {}

// Coroutines that may outlive the provider hold their own copy of this shared flag. They read it
// after an await and leave the members alone once it is false.
AuthProvider::~AuthProvider() { *alive_ = false; }

SessionTokenStore& AuthProvider::tokens() const {
  return tokens_ ? *tokens_ : SessionTokenStore::instance();
}

PlatformSecureStore& AuthProvider::secureStore() const {
  return secureStore_ ? *secureStore_ : PlatformSecureStore::instance();
}

// The status alone is not enough: setLoading and setError replace it but leave accessToken_ in
// place. The stored e-mail covers a session that was not restored, for instance because the secure
// store could not be read at start.
bool AuthProvider::holdsAccountSession() const {
  if (isGuest()) return false;
  if (isAuthenticated() || accessToken_) return true;
  return !isBlank(preferenceStore().getString(kAuthEmailKey));
}

// ---- Internal steps ----

void AuthProvider::setLoading() {
  // The new number makes replies to earlier attempts stale. Callers must read attempt_ after this
  // call, not before it, or their own reply would count as abandoned.
  ++attempt_;
  status_ = AuthStatus::loading;
  errorKey_.reset();
  sessionRevoked_ = false;
  notifyListeners();
}

void AuthProvider::setError(std::string key) {
  status_ = AuthStatus::error;
  errorKey_ = std::move(key);
  notifyListeners();
}

// Changes only the status and the error. The challenge token has to survive this call, since
// applySessionResult stores it just before; callers that end a session run clearLocalSession
// themselves.
void AuthProvider::setUnauthenticated() {
  status_ = AuthStatus::unauthenticated;
  errorKey_.reset();
  notifyListeners();
}

// Resets memory only and does not notify. Callers follow it with a status change, which tells the
// listeners.
void AuthProvider::clearLocalSession() {
  twoFactorChallengeToken_.reset();
  email_.reset();
  name_.reset();
  accessToken_.reset();
  tokenType_.reset();
  hasPassword_ = true;
  reportedDeletion_.reset();
}

void AuthProvider::setGuest() {
  ++attempt_;
  clearLocalSession();
  status_ = AuthStatus::guest;
  errorKey_.reset();
  sessionRevoked_ = false;
  notifyListeners();
}

// Sets the state in memory without storing it, for a session that came from storage.
// setAuthenticated is the variant that also writes it.
void AuthProvider::restoreAuthenticated(std::string email, std::optional<std::string> name,
                                        bool hasPassword, std::string token,
                                        std::optional<std::string> tokenType) {
  status_ = AuthStatus::authenticated;
  email_ = std::move(email);
  name_ = std::move(name);
  hasPassword_ = hasPassword;
  accessToken_ = std::move(token);
  tokenType_ = std::move(tokenType);
  errorKey_.reset();
  notifyListeners();
}

void AuthProvider::setAuthenticated(std::string email, std::optional<std::string> name,
                                    bool hasPassword, std::string token,
                                    std::optional<std::string> tokenType) {
  restoreAuthenticated(std::move(email), std::move(name), hasPassword, std::move(token),
                       std::move(tokenType));
  startPersist(persistSession());
}

// An empty accessToken_ equals no string, so this turns false as soon as clearLocalSession has
// run, whatever the status still says.
bool AuthProvider::holds(const std::string& token) const {
  return status_ == AuthStatus::authenticated && accessToken_ == token;
}

// Example: setLoading raises attempt_ to 4 and the flow remembers 4; cancelTwoFactor raises it to
// 5. The reply then finds 4 against 5, is dropped, and a token it carries is signed out at the
// server. Callers must return without applying the result when this is true.
bool AuthProvider::isLeft(uint64_t attempt, const AuthResult& result) {
  if (attempt == attempt_) return false;
  if (result.ok && !isBlank(result.token)) {
    signOutAtServer(*result.token, result.tokenType.value_or("Bearer"));
  }
  return true;
}

bool AuthProvider::applySessionResult(const AuthResult& result, const char* fallbackKey) {
  // The challenge is tested before ok, so a reply that carries one opens no session. The caller
  // gets false with no error key, and twoFactorChallengeToken() shows that a second step is due.
  if (result.twoFactorChallengeToken) {
    twoFactorChallengeToken_ = result.twoFactorChallengeToken;
    setUnauthenticated();
    return false;
  }
  if (result.ok) {
    twoFactorChallengeToken_.reset();
    // Set before setAuthenticated, whose notification lets listeners read it.
    reportedDeletion_ = result.deletionScheduledAt;
    setAuthenticated(result.email.value_or(""), result.name, result.hasPassword,
                     result.token.value_or(""), result.tokenType);
    return true;
  }
  setError(settleAuthErrorKey(result, fallbackKey));
  return false;
}

bool AuthProvider::applyRequestResult(const AuthResult& result, const char* fallbackKey) {
  if (result.ok) {
    setUnauthenticated();
    return true;
  }
  setError(settleAuthErrorKey(result, fallbackKey));
  return false;
}

// ---- Persisting ----

Task<void> AuthProvider::tracked(Task<void> persist, std::shared_ptr<bool> alive) {
  // Wraps a write of the session so that it is counted while it runs. The flag is passed in as a
  // copy because the provider may be gone when the write ends.
  ++persistsInFlight_;
  std::exception_ptr failure;
  try {
    co_await std::move(persist);
  } catch (...) {
    // The exception is held back so that the count is lowered and the waiters are woken after a
    // failure too; otherwise a sign-out waiting in persistsSettled would hang.
    failure = std::current_exception();
  }
  // Only the last write wakes the waiters: with two in flight the first lowers the count to 1 and
  // resumes nobody, the second reaches 0. The list is emptied before resuming, because a resumed
  // coroutine may add itself again while the loop runs.
  if (*alive && --persistsInFlight_ == 0) {
    auto waiters = std::exchange(persistWaiters_, {});
    for (auto waiter : waiters) waiter.resume();
  }
  // A token the secret service did not take lives in this process only: told once per session.
  if (*alive && (failure || secureStore().keptForThisRunOnly(SessionTokenStore::kTokenKey))) {
    // The outer optional is empty until the first report; the inner one is the token reported
    // then, which may itself be null. Two failures with token A emit once, and a later failure
    // with token B emits again.
    if (!toldNotKept_ || *toldNotKept_ != accessToken_) {
      toldNotKept_ = accessToken_;
      persistFailed_.emit();
    }
  }
  // Callers that await the write see its failure; persistCurrentSession thereby skips recording
  // the owner.
  if (failure) std::rethrow_exception(failure);
}

void AuthProvider::startPersist(Task<void> persist) {
  spawn(tracked(std::move(persist), alive_), "Storing the session");
}

Task<void> AuthProvider::persistsSettled() {
  struct Settled {
    AuthProvider* self;
    // With nothing in flight the caller goes on without suspending. Otherwise its handle is parked
    // in persistWaiters_ until tracked resumes it.
    bool await_ready() const noexcept { return self->persistsInFlight_ == 0; }
    void await_suspend(std::coroutine_handle<> waiter) { self->persistWaiters_.push_back(waiter); }
    void await_resume() const noexcept {}
  };
  co_await Settled{this};
}

Task<void> AuthProvider::persistSession() {
  PreferenceStore& store = preferenceStore();
  // The preferences are written before the first await, so they are in place while the token write
  // is still pending. A null name removes the key, so that the name of an earlier account does not
  // stay behind.
  store.remove(kAuthGuestModeKey);
  store.setString(kAuthEmailKey, email_.value_or(""));
  if (name_) {
    store.setString(kAuthNameKey, *name_);
  } else {
    store.remove(kAuthNameKey);
  }
  store.setBool(kAuthHasPasswordKey, hasPassword_);
  co_await tokens().write(accessToken_, tokenTypeOrBearer());
}

Task<void> AuthProvider::clearPersistedSession() {
  PreferenceStore& store = preferenceStore();
  // The e-mail goes before the token: if the application ends in between, the next start finds no
  // account and clears the leftover token as a stray. The pending registration and the owner
  // record are not touched.
  store.remove(kAuthEmailKey);
  store.remove(kAuthNameKey);
  store.remove(kAuthHasPasswordKey);
  co_await tokens().clear();
  preferenceStore().remove(kAuthGuestModeKey);
}

Task<void> AuthProvider::persistGuestSession() {
  PreferenceStore& store = preferenceStore();
  store.remove(kAuthEmailKey);
  store.remove(kAuthNameKey);
  store.remove(kAuthHasPasswordKey);
  store.setBool(kLocalDataBelongsToAccountKey, false);
  store.remove(kLocalDataOwnerEmailKey);
  // The choice is kept before the keyring is awaited: an application ended meanwhile starts in
  // guest mode, where a token left behind without an e-mail is deleted.
  store.setBool(kAuthGuestModeKey, true);
  co_await tokens().clear();
}

void AuthProvider::markLocalDataOwner(std::string_view email) {
  preferenceStore().setBool(kLocalDataBelongsToAccountKey, true);
  preferenceStore().setString(kLocalDataOwnerEmailKey, normalizedEmail(email));
}

Task<std::optional<std::string>> AuthProvider::pendingRegistrationTokenFor(std::string email) {
  // The token is handed out only for the e-mail it was issued with. A secure store that fails
  // reads as no token, so the flow goes on without it.
  if (!hasPendingRegisteredEmail(email)) co_return std::nullopt;
  try {
    co_return co_await secureStore().read(kAuthPendingRegistrationTokenKey);
  } catch (const SecureStoreException&) {
    co_return std::nullopt;
  }
}

Task<void> AuthProvider::recordPendingRegistration(std::string email,
                                                   std::optional<std::string> registrationToken) {
  std::string normalized = normalizedEmail(email);
  if (normalized.empty()) co_return;
  preferenceStore().setString(kAuthPendingRegisteredEmailKey, normalized);
  try {
    if (registrationToken) {
      co_await secureStore().write(kAuthPendingRegistrationTokenKey, *registrationToken);
    } else {
      // A token kept from an earlier registration must go, since the lookup compares only the
      // e-mail and would hand it out for this one.
      co_await secureStore().remove(kAuthPendingRegistrationTokenKey);
    }
  } catch (const std::exception& error) {
    // The account exists; a later code request simply goes without the token.
    debugLog(std::string("Keeping the registration token failed: ") + error.what());
  }
}

// ---- Sign-in flows ----

Task<bool> AuthProvider::signInWithEmailPassword(std::string email, std::string password) {
  // The other flows follow this pattern: start an attempt, remember its number, await, drop the
  // reply if the attempt was left, then apply it.
  setLoading();
  const uint64_t attempt = attempt_;
  AuthResult result = co_await repository_->signInWithEmailPassword(email, password);
  if (isLeft(attempt, result)) co_return false;
  co_return applySessionResult(result, AuthFallbackKeys::signIn);
}

Task<bool> AuthProvider::sendEmailCode(std::string email) {
  setLoading();
  const uint64_t attempt = attempt_;
  auto registrationToken = co_await pendingRegistrationTokenFor(email);
  AuthResult result = co_await repository_->sendEmailCode(email, registrationToken);
  if (isLeft(attempt, result)) co_return false;
  co_return applyRequestResult(result, AuthFallbackKeys::emailCodeRequest);
}

Task<bool> AuthProvider::verifyEmailCode(std::string email, std::string code) {
  setLoading();
  const uint64_t attempt = attempt_;
  auto registrationToken = co_await pendingRegistrationTokenFor(email);
  AuthResult result = co_await repository_->verifyEmailCode(email, code, registrationToken);
  if (isLeft(attempt, result)) co_return false;
  co_return applySessionResult(result, AuthFallbackKeys::emailCodeVerification);
}

Task<bool> AuthProvider::completeTwoFactor(std::optional<std::string> code,
                                           std::optional<std::string> recoveryCode) {
  if (!twoFactorChallengeToken_) {
    setError("twoFactorChallengeExpired");
    co_return false;
  }
  // A second submission while a request runs is ignored without raising attempt_, so the running
  // one can still finish.
  if (status_ == AuthStatus::loading) co_return false;
  std::string challenge = *twoFactorChallengeToken_;
  setLoading();
  const uint64_t attempt = attempt_;
  std::shared_ptr<AuthRepository> repository = repository_;
  AuthResult result = co_await repository->completeTwoFactorLogin(challenge, code, recoveryCode);
  if (attempt == attempt_ && twoFactorChallengeToken_ == challenge) {
    if (!result.ok) {
      const auto& key = result.messageKey;
      // These replies end the challenge, and the user has to sign in again. After other failures,
      // such as a mistyped code, the token stays and another code can be tried. Status 429 or 403
      // drops it whatever the message key is.
      bool dropped = key == "twoFactorChallengeExpired" || key == "twoFactorTooManyAttempts" ||
                     key == "accountDeactivated" || result.statusCode == 429 ||
                     result.statusCode == 403;
      if (dropped) twoFactorChallengeToken_.reset();
    }
    co_return applySessionResult(result, AuthFallbackKeys::twoFactor);
  }
  // The challenge was cancelled or replaced meanwhile: a session it still opened is ended.
  if (result.ok && !isBlank(result.token)) {
    signOutAtServer(*result.token, result.tokenType.value_or("Bearer"));
  }
  // If this attempt is still the current one but its challenge changed, nothing else would take
  // the status out of loading.
  if (attempt == attempt_ && status_ == AuthStatus::loading) setUnauthenticated();
  co_return false;
}

void AuthProvider::cancelTwoFactor() {
  // Raising the number makes a two-factor reply still on its way stale, so it cannot sign the user
  // in after the cancel.
  ++attempt_;
  twoFactorChallengeToken_.reset();
  setUnauthenticated();
}

Task<bool> AuthProvider::registerAccount(std::string name, std::string email,
                                         std::string password) {
  setLoading();
  const uint64_t attempt = attempt_;
  auto registrationToken = co_await pendingRegistrationTokenFor(email);
  AuthResult result =
      co_await repository_->registerAccount(name, email, password, registrationToken);
  if (isLeft(attempt, result)) co_return false;
  if (!result.ok) {
    setError(settleAuthErrorKey(result, AuthFallbackKeys::registration));
    co_return false;
  }
  co_await recordPendingRegistration(email, result.registrationToken);
  // Registration ends signed out, so leftovers of an earlier session are cleared once its writes
  // have finished. The pending e-mail recorded above survives, because clearPersistedSession does
  // not remove that key.
  co_await persistsSettled();
  co_await clearPersistedSession();
  clearLocalSession();
  setUnauthenticated();
  co_return true;
}

Task<bool> AuthProvider::sendPasswordRecovery(std::string email) {
  setLoading();
  const uint64_t attempt = attempt_;
  AuthResult result = co_await repository_->sendPasswordRecovery(email);
  if (isLeft(attempt, result)) co_return false;
  co_return applyRequestResult(result, AuthFallbackKeys::passwordRecovery);
}

// ---- Session operations ----

void AuthProvider::signOutAtServer(std::string token, std::string tokenType) {
  spawn(signOutDetached(repository_, std::move(token), std::move(tokenType)),
        "Telling the server about the sign-out");
}

Task<void> AuthProvider::continueWithoutAccount() {
  setGuest();
  co_await tracked(persistGuestSession(), alive_);
}

Task<void> AuthProvider::signOut() {
  // A sign-in reply still on its way becomes stale here. The server call must start before
  // clearLocalSession, which erases the token it needs.
  ++attempt_;
  if (!isBlank(accessToken_)) signOutAtServer(*accessToken_, tokenTypeOrBearer());
  clearLocalSession();
  // A persist of the session that is ending may still be on its way; the clear must come last.
  co_await persistsSettled();
  co_await clearPersistedSession();
  setUnauthenticated();
}

Task<void> AuthProvider::signOutWithError(std::string errorKey) {
  co_await signOut();
  // Must come after signOut, which ends in setUnauthenticated and would erase the key.
  setError(std::move(errorKey));
}

Task<void> AuthProvider::handleRevokedToken(std::string token) {
  if (holds(token)) co_await endRefusedSession(token);
}

Task<void> AuthProvider::endRefusedSession(std::string token) {
  if (!holds(token)) co_return;
  co_await persistsSettled();
  co_await clearPersistedSession();
  // Several calls refused with the same token can wait here together. The first to finish clears
  // accessToken_, so the others stop at this check and the end is announced once.
  if (!holds(token)) co_return;
  clearLocalSession();
  // Set before the notification so that listeners can tell a refused session from an ordinary
  // sign-out.
  sessionRevoked_ = true;
  setUnauthenticated();
}

Task<void> AuthProvider::persistCurrentSession() {
  if (status_ == AuthStatus::guest) {
    co_await tracked(persistGuestSession(), alive_);
  } else if (!isBlank(email_)) {
    // The copy is needed because email_ may change during the await. The owner is recorded only
    // after the write succeeded.
    std::string email = *email_;
    co_await tracked(persistSession(), alive_);
    markLocalDataOwner(email);
  } else {
    co_await tracked(clearPersistedSession(), alive_);
  }
}

void AuthProvider::markPasswordChosen() {
  if (hasPassword_) return;
  hasPassword_ = true;
  notifyListeners();
  preferenceStore().setBool(kAuthHasPasswordKey, true);
}

void AuthProvider::clearError() {
  // Only the key is removed; status_ keeps its value, error included.
  errorKey_.reset();
  notifyListeners();
}

// ---- Restore at start ----

Task<bool> AuthProvider::tryRestoreSession() {
  PreferenceStore& store = preferenceStore();
  std::optional<std::string> storedEmail = store.getString(kAuthEmailKey);
  std::optional<std::string> storedName = store.getString(kAuthNameKey);
  bool guest = store.getBool(kAuthGuestModeKey).value_or(false);
  // Runs first because it derives a missing owner record from the stored e-mail and the guest
  // flag, which later steps may clear, and because the owner check below needs the record.
  migrateLocalDataOwner(storedEmail, guest);

  // Without a stored account the token decides nothing: one left behind is cleared beside the
  // start, which does not wait for the secret service.
  if (!storedEmail || storedEmail->empty()) {
    spawn(tokens().clearStray(), "clearing a session token without an account");
    if (guest) setGuest();
    co_return guest;
  }

  std::optional<std::pair<std::string, std::string>> stored;
  try {
    stored = co_await tokens().readWithType();
  } catch (const SecureStoreException&) {
    // Unreadable for now: nothing is cleared, so a later start can still restore it.
    if (guest) {
      setGuest();
      co_return true;
    }
    co_return false;
  }

  // An e-mail without a token cannot be restored, so the remains are cleared and the user starts
  // signed out.
  if (!stored) {
    co_await clearPersistedSession();
    co_return false;
  }
  // The stored session is used only if the owner record accepts its e-mail. Nothing is cleared on
  // this path.
  if (!localDataOwner().isAccountOf(*storedEmail)) co_return false;
  bool hasPassword = preferenceStore().getBool(kAuthHasPasswordKey).value_or(true);
  auto [token, tokenType] = *stored;
  // The session is usable at once, also offline; the server's answer is applied later by
  // refreshRestoredSession.
  restoreAuthenticated(*storedEmail, storedName, hasPassword, token, tokenType);
  spawn(refreshRestoredSession(token, tokenType, *storedEmail, storedName, repository_, alive_),
        "Checking the restored session");
  co_return true;
}

Task<void> AuthProvider::refreshRestoredSession(std::string token, std::string tokenType,
                                                std::string storedEmail,
                                                std::optional<std::string> storedName,
                                                std::shared_ptr<AuthRepository> repository,
                                                std::shared_ptr<bool> alive) {
  AuthResult result = co_await repository->restoreSession(token, tokenType);
  // Has to be the first step after the await: status_ and the other members may be read only while
  // the provider exists.
  if (!*alive) co_return;
  // The reply speaks for the token it was asked about. If the user signed out or in again
  // meanwhile, it is ignored.
  bool matches = status_ == AuthStatus::authenticated && accessToken_ == token &&
                 tokenTypeOrBearer() == tokenType;
  if (!matches) co_return;
  if (result.ok) {
    std::string email = isBlank(result.email) ? storedEmail : *result.email;
    std::optional<std::string> name = isBlank(result.name) ? storedName : result.name;
    reportedDeletion_ = result.deletionScheduledAt;
    restoreAuthenticated(email, name, result.hasPassword, token, tokenType);
    preferenceStore().setBool(kAuthHasPasswordKey, result.hasPassword);
  } else if (result.statusCode == 401) {
    co_await endRefusedSession(token);
  }
}

// ---- Owner record ----

std::optional<LocalDataOwner> AuthProvider::storedLocalDataOwner() {
  // Three answers: no flag means nothing was recorded, false means the data has no owner, and true
  // means an account, whose e-mail may be unknown.
  std::optional<bool> belongs = preferenceStore().getBool(kLocalDataBelongsToAccountKey);
  if (!belongs) return std::nullopt;
  if (!*belongs) return LocalDataOwner::none();
  std::optional<std::string> email = preferenceStore().getString(kLocalDataOwnerEmailKey);
  return LocalDataOwner::account(email ? std::optional<std::string_view>(*email) : std::nullopt);
}

void AuthProvider::storeLocalDataOwner(const std::optional<LocalDataOwner>& owner) {
  // An empty owner leaves the record as it is. For an owner without an e-mail the stored one is
  // removed, so that the flag is not paired with an earlier account.
  if (!owner) return;
  preferenceStore().setBool(kLocalDataBelongsToAccountKey, owner->belongsToAccount());
  if (owner->email()) {
    preferenceStore().setString(kLocalDataOwnerEmailKey, *owner->email());
  } else {
    preferenceStore().remove(kLocalDataOwnerEmailKey);
  }
}

void AuthProvider::markLocalDataUnowned() { storeLocalDataOwner(LocalDataOwner::none()); }

LocalDataOwner AuthProvider::localDataOwner() const {
  return storedLocalDataOwner().value_or(LocalDataOwner::none());
}

bool AuthProvider::localDataBelongsToAccount() const { return localDataOwner().belongsToAccount(); }

bool AuthProvider::hasPendingRegisteredEmail(std::string_view email) const {
  std::string normalized = normalizedEmail(email);
  // An empty e-mail matches nothing. The stored value was normalized the same way, so the two
  // compare directly.
  return !normalized.empty() &&
         preferenceStore().getString(kAuthPendingRegisteredEmailKey) == normalized;
}

Task<void> AuthProvider::clearPendingRegisteredEmailFor(std::optional<std::string> email) {
  if (!hasPendingRegisteredEmail(email.value_or(""))) co_return;
  // With the e-mail gone the token is no longer handed out, even if removing it fails. Such a
  // failure reaches the caller.
  preferenceStore().remove(kAuthPendingRegisteredEmailKey);
  co_await secureStore().remove(kAuthPendingRegistrationTokenKey);
}

void AuthProvider::migrateLocalDataOwner(const std::optional<std::string>& storedEmail,
                                         bool guest) {
  PreferenceStore& store = preferenceStore();
  std::optional<bool> belongs = store.getBool(kLocalDataBelongsToAccountKey);
  // A stored account fills in what is missing: the whole record, or just the e-mail when the flag
  // is already true. A recorded false is kept.
  if (storedEmail && !storedEmail->empty()) {
    if (!belongs) {
      markLocalDataOwner(*storedEmail);
    } else if (*belongs && !store.containsKey(kLocalDataOwnerEmailKey)) {
      store.setString(kLocalDataOwnerEmailKey, normalizedEmail(*storedEmail));
    }
    return;
  }
  if (belongs) return;
  // Neither guest mode nor a registration that has not led to a sign-in makes an account the
  // owner, so the traces are not consulted.
  if (guest || store.containsKey(kAuthPendingRegisteredEmailKey)) {
    markLocalDataUnowned();
  } else {
    storeLocalDataOwner(ownerFromTraces());
  }
}

LocalDataOwner AuthProvider::ownerFromTraces() {
  std::set<std::string> keys = preferenceStore().keys();
  std::set<std::string> accounts = SyncStateRepository::accountsIn(keys);
  // One account found becomes the owner by name. With two, or with only a signed-in profile, the
  // data belongs to an account that cannot be named; with no trace at all it has no owner.
  if (accounts.empty() && !AccountProvider::holdsSignedInProfile(keys)) {
    return LocalDataOwner::none();
  }
  if (accounts.size() == 1) return LocalDataOwner::account(*accounts.begin());
  return LocalDataOwner::account(std::nullopt);
}

}  // namespace quorvel
