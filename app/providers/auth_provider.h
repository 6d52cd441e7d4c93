#pragma once

#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/state/change_notifier.h"
#include "app/models/local_data_owner.h"
#include "app/repositories/auth_result.h"

namespace quorvel {

class AuthRepository;
class PlatformSecureStore;
class SessionTokenStore;

enum class AuthStatus { unauthenticated, guest, loading, authenticated, error };

// Preference keys of the session and of the local data's owner.
inline constexpr const char* kAuthEmailKey = "auth_email";
inline constexpr const char* kAuthNameKey = "auth_name";
inline constexpr const char* kAuthHasPasswordKey = "auth_has_password";
inline constexpr const char* kAuthGuestModeKey = "auth_guest_mode";
inline constexpr const char* kAuthPendingRegisteredEmailKey = "auth_pending_registered_email";
inline constexpr const char* kLocalDataBelongsToAccountKey = "local_data_belongs_to_account";
inline constexpr const char* kLocalDataOwnerEmailKey = "local_data_owner_email";
// Secure-store key of the pending registration's token.
inline constexpr const char* kAuthPendingRegistrationTokenKey = "auth_pending_registration_token";

// The one sign-in session of the process: its state, identity and token (every backend call takes
// them from here), sign-in flows, guest mode, the restore at start with its background check, the
// end of a session the server refused, and the record of who owns the local data. UI thread only.
class AuthProvider : public ChangeNotifier {
 public:
  // Over the configured backend, the process-wide session token store, secure store and
  // preference store.
  AuthProvider();
  // Tests: a repository, and the token store and secure store (null: the process-wide ones).
  AuthProvider(std::unique_ptr<AuthRepository> repository, SessionTokenStore* tokens = nullptr,
               PlatformSecureStore* secureStore = nullptr);
  ~AuthProvider() override;

  AuthStatus status() const { return status_; }
  const std::optional<std::string>& errorKey() const { return errorKey_; }
  const std::optional<std::string>& email() const { return email_; }
  const std::optional<std::string>& name() const { return name_; }
  const std::optional<std::string>& accessToken() const { return accessToken_; }
  // Null reads as "Bearer" (tokenTypeOrBearer).
  const std::optional<std::string>& tokenType() const { return tokenType_; }
  std::string tokenTypeOrBearer() const { return tokenType_.value_or("Bearer"); }
  const std::optional<std::string>& twoFactorChallengeToken() const {
    return twoFactorChallengeToken_;
  }
  bool hasPassword() const { return hasPassword_; }
  bool sessionRevoked() const { return sessionRevoked_; }
  // What the account's reply at sign-in, or at the check of a restored session, said of a
  // deletion the server has scheduled; the account holder takes it over.
  const ReportedDeletion& reportedDeletion() const { return reportedDeletion_; }

  bool isAuthenticated() const { return status_ == AuthStatus::authenticated; }
  bool isGuest() const { return status_ == AuthStatus::guest; }
  bool isLoading() const { return status_ == AuthStatus::loading; }
  // Signed in or guest: the main view is shown.
  bool hasSession() const { return isAuthenticated() || isGuest(); }
  // An account's session is held or kept for the next start, also while it is being checked or
  // after a failed attempt: what waits for the server (erasing unsynced tombstones) must wait.
  // False for a guest and for a signed-out user.
  bool holdsAccountSession() const;

  // Sign-in flows: true when the goal was reached; otherwise errorKey (or a two-factor challenge)
  // tells why.
  Task<bool> signInWithEmailPassword(std::string email, std::string password);
  Task<bool> sendEmailCode(std::string email);
  Task<bool> verifyEmailCode(std::string email, std::string code);
  Task<bool> completeTwoFactor(std::optional<std::string> code,
                               std::optional<std::string> recoveryCode);
  void cancelTwoFactor();
  // Creates an account (never a session); `register` of the sign-up screen.
  Task<bool> registerAccount(std::string name, std::string email, std::string password);
  Task<bool> sendPasswordRecovery(std::string email);

  // Guest mode; the caller first wipes local data that belongs to an account.
  Task<void> continueWithoutAccount();
  // Ends the session here (the server is told without waiting); the caller wipes the local data.
  Task<void> signOut();
  // Signs out and leaves `errorKey` for the sign-in view (a session that could not be set up).
  Task<void> signOutWithError(std::string errorKey);
  // The backend client's revoked-token hook: ends the session when it still holds `token`.
  Task<void> handleRevokedToken(std::string token);
  void clearSessionRevoked() { sessionRevoked_ = false; }
  // The seeding of a new signed-in session stores it and records its owner.
  Task<void> persistCurrentSession();
  void markPasswordChosen();
  void clearError();
  // Start-up: true when a signed-in session or guest mode was restored.
  Task<bool> tryRestoreSession();
  // Emitted when storing the session failed: it holds for this run but the next start will not
  // find it.
  sigc::signal<void()>& signalPersistFailed() { return persistFailed_; }

  // The stored owner record; none when it was never written.
  static std::optional<LocalDataOwner> storedLocalDataOwner();
  static void storeLocalDataOwner(const std::optional<LocalDataOwner>& owner);
  static void markLocalDataUnowned();
  LocalDataOwner localDataOwner() const;
  bool localDataBelongsToAccount() const;
  bool hasPendingRegisteredEmail(std::string_view email) const;
  // Forgets the pending registration (its e-mail and token) of this e-mail.
  Task<void> clearPendingRegisteredEmailFor(std::optional<std::string> email);

 private:
  SessionTokenStore& tokens() const;
  PlatformSecureStore& secureStore() const;

  void setLoading();
  void setError(std::string key);
  void setUnauthenticated();
  void clearLocalSession();
  void setGuest();
  void setAuthenticated(std::string email, std::optional<std::string> name, bool hasPassword,
                        std::string token, std::optional<std::string> tokenType);
  void restoreAuthenticated(std::string email, std::optional<std::string> name, bool hasPassword,
                            std::string token, std::optional<std::string> tokenType);
  bool holds(const std::string& token) const;
  bool applySessionResult(const AuthResult& result, const char* fallbackKey);
  // The reply to a request that opens no session: done, the flow goes on signed out.
  bool applyRequestResult(const AuthResult& result, const char* fallbackKey);
  // The user left the attempt that `attempt` numbers (another sign-in, guest mode, sign-out):
  // its reply is dropped, and a session it still opened is ended at the server.
  bool isLeft(uint64_t attempt, const AuthResult& result);

  Task<void> persistSession();
  Task<void> clearPersistedSession();
  Task<void> persistGuestSession();
  void markLocalDataOwner(std::string_view email);
  Task<std::optional<std::string>> pendingRegistrationTokenFor(std::string email);
  Task<void> recordPendingRegistration(std::string email,
                                       std::optional<std::string> registrationToken);
  Task<void> refreshRestoredSession(std::string token, std::string tokenType,
                                    std::string storedEmail, std::optional<std::string> storedName,
                                    std::shared_ptr<AuthRepository> repository,
                                    std::shared_ptr<bool> alive);
  Task<void> endRefusedSession(std::string token);
  void migrateLocalDataOwner(const std::optional<std::string>& storedEmail, bool guest);
  static LocalDataOwner ownerFromTraces();

  // Session persists run tracked; signOut waits for them so its clear comes last.
  Task<void> tracked(Task<void> persist, std::shared_ptr<bool> alive);
  void startPersist(Task<void> persist);
  Task<void> persistsSettled();
  void signOutAtServer(std::string token, std::string tokenType);

  std::shared_ptr<AuthRepository> repository_;
  SessionTokenStore* tokens_ = nullptr;
  PlatformSecureStore* secureStore_ = nullptr;

  AuthStatus status_ = AuthStatus::unauthenticated;
  std::optional<std::string> errorKey_;
  std::optional<std::string> email_;
  std::optional<std::string> name_;
  std::optional<std::string> accessToken_;
  std::optional<std::string> tokenType_;
  std::optional<std::string> twoFactorChallengeToken_;
  bool hasPassword_ = true;
  bool sessionRevoked_ = false;
  ReportedDeletion reportedDeletion_;
  // Raised by every new sign-in attempt and by every way of leaving one.
  uint64_t attempt_ = 0;

  int persistsInFlight_ = 0;
  std::vector<std::coroutine_handle<>> persistWaiters_;
  sigc::signal<void()> persistFailed_;
  std::optional<std::optional<std::string>> toldNotKept_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
