#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/async/task.h"
#include "app/repositories/auth_result.h"
#include "app/repositories/common_repository.h"

namespace quorvel {

// The backend calls of the sign-in session. Every reply becomes an AuthResult and every backend
// failure a failed one: nothing here throws for a backend reason. E-mails are sent in lower case
// without surrounding blanks; passwords exactly as typed.
class AuthRepository : public CommonRepository {
 public:
  AuthRepository() = default;
  explicit AuthRepository(std::unique_ptr<BackendApiService> api)
      : CommonRepository(std::move(api)) {}

  Task<AuthResult> signInWithEmailPassword(std::string email, std::string password);
  Task<AuthResult> sendEmailCode(std::string email, std::optional<std::string> registrationToken);
  Task<AuthResult> verifyEmailCode(std::string email, std::string code,
                                   std::optional<std::string> registrationToken);
  Task<AuthResult> completeTwoFactorLogin(std::string challengeToken,
                                          std::optional<std::string> code,
                                          std::optional<std::string> recoveryCode);
  // Creates an account (the `register` call; the word is taken in C++). Never starts a session.
  Task<AuthResult> registerAccount(std::string name, std::string email, std::string password,
                                   std::optional<std::string> registrationToken);
  Task<AuthResult> sendPasswordRecovery(std::string email);
  // Tells the server the session ends; completes once the request ends, whatever its outcome.
  Task<void> signOut(std::string token, std::string tokenType);
  // Checks a session restored at start (6 seconds); the result carries the given token and type.
  Task<AuthResult> restoreSession(std::string token, std::string tokenType);

 private:
  Task<AuthResult> postSessionCall(std::string path, OrderedJson body);
  Task<AuthResult> postMessageCall(std::string path, OrderedJson body);
};

// The error keys of sign-in failures that the screens show as they are, in the order they are
// tested.
inline constexpr std::array<std::string_view, 18> kRecognisedAuthErrorKeys = {
    "invalidCredentials",
    "invalidCode",
    "emailAlreadyInUse",
    "emailNotVerified",
    "requestTimedOut",
    "backendUnavailable",
    "invalidBackendResponse",
    "appleSignInFailed",
    "appleSignInNoEmail",
    "appleSignInUnsupported",
    "appleSignInUnavailable",
    "twoFactorCodeInvalid",
    "twoFactorChallengeExpired",
    "twoFactorTooManyAttempts",
    "accountDeactivated",
    "captchaRequired",
    "invalidCaptcha",
    "captchaUnavailable",
};

// The fallback key of each sign-in flow of the session holder.
struct AuthFallbackKeys {
  static constexpr const char* signIn = "signInFailed";
  static constexpr const char* emailCodeRequest = "emailCodeRequestFailed";
  static constexpr const char* emailCodeVerification = "emailCodeVerificationFailed";
  static constexpr const char* twoFactor = "signInFailed";
  static constexpr const char* registration = "accountCreationFailed";
  static constexpr const char* passwordRecovery = "passwordRecoveryFailed";
};

// The error key a failed sign-in call shows: its own key (trimmed) when recognised, else
// "tooManyRequests" for status 429, else the flow's fallback key.
std::string settleAuthErrorKey(const std::optional<std::string>& messageKey,
                               std::optional<int> statusCode, std::string_view fallbackKey);
inline std::string settleAuthErrorKey(const AuthResult& result, std::string_view fallbackKey) {
  return settleAuthErrorKey(result.messageKey, result.statusCode, fallbackKey);
}

}  // namespace quorvel
