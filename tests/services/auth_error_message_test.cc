/*
 * Checks how an error key becomes the text shown to the user. The first test fixes the English
 * wording of each key and sends unknown keys to the general message. The second goes through six
 * languages and makes sure that no key needing its own message ends at that general one.
 */
#include "app/services/auth_error_message.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/l10n/localizations_lookup.h"
#include "app/repositories/auth_repository.h"

namespace quorvel::testing {
namespace {

TEST(ResolveAuthErrorMessageTest, EveryKeyShowsItsEnglishText) {
  const AppLocalizations en = lookupAppLocalizations("en");
  // The wording is compared in full, so a changed English text has to be changed here too. The
  // last rows differ from known keys by a capital letter, a leading space or their page, or are
  // empty, and all get the general message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"invalidCredentials", "Invalid email or password"},
      {"invalidCode", "Invalid or expired code"},
      {"emailAlreadyInUse", "An account with this email already exists"},
      {"emailNotVerified", "Check your email for the verification code before signing in."},
      {"requestTimedOut", "The request timed out. Try again."},
      {"backendUnavailable", "Could not reach the server. Check your connection and try again."},
      {"invalidBackendResponse", "The server returned an invalid response."},
      {"signInFailed", "Error signing in. Try again."},
      {"appleSignInFailed", "That Apple sign-in could not be completed. Please try again."},
      {"appleSignInNoEmail",
       "Apple did not share an email address, so we could not create the account. Sign in with "
       "your email instead."},
      {"appleSignInUnsupported", "Sign in with Apple is not available on this device."},
      {"appleSignInUnavailable", "Sign in with Apple is temporarily unavailable."},
      {"emailCodeRequestFailed", "Error sending the sign-in code. Try again."},
      {"emailCodeVerificationFailed", "Error verifying the sign-in code. Try again."},
      {"accountCreationFailed", "Error creating account. Try again."},
      {"passwordRecoveryFailed", "Error sending the recovery email. Try again."},
      {"twoFactorCodeInvalid",
       "That code is not right. Check that the time on your phone is correct and try again."},
      {"twoFactorChallengeExpired", "This sign-in has expired. Sign in again."},
      {"twoFactorTooManyAttempts", "Too many wrong codes. Wait 15 minutes and try again."},
      {"tooManyRequests", "Too many attempts. Wait a few minutes and try again."},
      {"captchaRequired", "Complete the check above the button, then try again."},
      {"invalidCaptcha", "We could not confirm the check. Try it again."},
      {"captchaUnavailable",
       "The sign-up check is not available right now. Try again in a few minutes."},
      {"accountDeactivated",
       "This account has been deactivated. Contact us if you think that is a mistake."},
      {"requestFailed", "Something went wrong. Try again."},
      // Exact matches only, and keys of other pages are not sign-in messages.
      {"InvalidCode", "Something went wrong. Try again."},
      {" invalidCode", "Something went wrong. Try again."},
      {"twoFactorNotEnabled", "Something went wrong. Try again."},
      {"", "Something went wrong. Try again."},
  };
  for (const auto& [key, text] : cases) {
    EXPECT_EQ(resolveAuthErrorMessage(en, key), text) << key;
  }
}

TEST(ResolveAuthErrorMessageTest, EverySettledKeyHasATextOfItsOwnInEveryLanguage) {
  // Starts from the list of recognised keys itself, so a key added there is checked in every
  // language without a change here.
  std::vector<std::string> settled(kRecognisedAuthErrorKeys.begin(),
                                   kRecognisedAuthErrorKeys.end());
  settled.push_back("tooManyRequests");
  // These keys get the same demand as the recognised ones: each needs a text of its own in every
  // language.
  for (const char* fallback :
       {AuthFallbackKeys::signIn, AuthFallbackKeys::emailCodeRequest,
        AuthFallbackKeys::emailCodeVerification, AuthFallbackKeys::registration,
        AuthFallbackKeys::passwordRecovery}) {
    settled.push_back(fallback);
  }
  for (const char* language : {"de", "en", "es", "fr", "it", "ro"}) {
    const AppLocalizations l10n = lookupAppLocalizations(language);
    for (const std::string& key : settled) {
      // Compares addresses, not wording. The resolver returns a reference to a string of the given
      // localizations, so a key without a message yields the very object requestFailed returns. A
      // translation that merely reads the same as the general text still passes. Both functions
      // must go on returning references for this to compile.
      EXPECT_NE(&resolveAuthErrorMessage(l10n, key), &l10n.requestFailed()) << language << key;
    }
    // Not being the general text is not enough for this key: it must be the sign-in message about
    // too many requests.
    EXPECT_EQ(resolveAuthErrorMessage(l10n, "tooManyRequests"), l10n.authTooManyRequests());
  }
}

}  // namespace
}  // namespace quorvel::testing
