/*
 * Turns an error key into a localized text by walking a fixed table of key and getter pairs. The
 * table holds pointers to member functions, so the text comes from the catalog passed in at the
 * call, and a change of language needs no new table.
 */
#include "app/services/auth_error_message.h"

#include <array>
#include <utility>

namespace quorvel {

namespace {

using AuthMessage = const std::string& (AppLocalizations::*)() const;

// Four keys read a catalog message of another name.
constexpr std::array<std::pair<std::string_view, AuthMessage>, 24> kAuthMessages = {{
    {"invalidCredentials", &AppLocalizations::invalidCredentials},
    {"invalidCode", &AppLocalizations::invalidCode},
    {"emailAlreadyInUse", &AppLocalizations::emailAlreadyInUse},
    {"emailNotVerified", &AppLocalizations::emailNotVerified},
    {"requestTimedOut", &AppLocalizations::requestTimedOut},
    {"backendUnavailable", &AppLocalizations::backendUnavailable},
    {"invalidBackendResponse", &AppLocalizations::invalidBackendResponse},
    {"signInFailed", &AppLocalizations::signInFailed},
    {"appleSignInFailed", &AppLocalizations::appleSignInFailed},
    {"appleSignInNoEmail", &AppLocalizations::appleSignInNoEmail},
    {"appleSignInUnsupported", &AppLocalizations::appleSignInUnsupported},
    {"appleSignInUnavailable", &AppLocalizations::appleSignInUnavailable},
    {"emailCodeRequestFailed", &AppLocalizations::emailCodeRequestFailed},
    {"emailCodeVerificationFailed", &AppLocalizations::emailCodeVerificationFailed},
    {"accountCreationFailed", &AppLocalizations::accountCreationFailed},
    {"passwordRecoveryFailed", &AppLocalizations::passwordRecoveryFailed},
    {"twoFactorCodeInvalid", &AppLocalizations::twoFactorCodeInvalid},
    {"twoFactorChallengeExpired", &AppLocalizations::twoFactorChallengeExpired},
    {"twoFactorTooManyAttempts", &AppLocalizations::twoFactorTooManyAttempts},
    {"tooManyRequests", &AppLocalizations::authTooManyRequests},
    {"captchaRequired", &AppLocalizations::authCaptchaRequired},
    {"invalidCaptcha", &AppLocalizations::authCaptchaInvalid},
    {"captchaUnavailable", &AppLocalizations::authCaptchaUnavailable},
    {"accountDeactivated", &AppLocalizations::accountDeactivated},
}};

}  // namespace

const std::string& resolveAuthErrorMessage(const AppLocalizations& l10n, std::string_view key) {
  // The array's size must match its rows. A larger size would leave entries with an empty name and
  // a null getter, and an empty key would then match one and call it.
  for (const auto& [name, message] : kAuthMessages) {
    // The comparison is case-sensitive: "tooManyRequests" gives the authTooManyRequests text,
    // while "TooManyRequests" runs through the table and ends at requestFailed.
    if (name == key) return (l10n.*message)();
  }
  return l10n.requestFailed();
}

}  // namespace quorvel
