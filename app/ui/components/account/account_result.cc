/*
 * Turns the outcome of an account request into localized text and shows it in a snack bar.
 * showAccountResult picks between the caller's success text and the text that accountMessageFor
 * finds for the result's message key.
 */
#include "app/ui/components/account/account_result.h"

#include <string_view>
#include <utility>

#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {

const std::string& accountMessageFor(const AppLocalizations& l10n, const AccountResult& result) {
  using Text = const std::string& (AppLocalizations::*)() const;
  // Pairs each message key with the accessor for its text, so the wording is looked up in the
  // given l10n at each call. A new key needs a row here, or it gets the general failure text.
  static constexpr std::pair<std::string_view, Text> kTexts[] = {
      {"accountCodeInvalid", &AppLocalizations::accountCodeInvalid},
      {"accountCurrentPasswordInvalid", &AppLocalizations::accountCurrentPasswordInvalid},
      {"tooManyRequests", &AppLocalizations::accountTooManyRequests},
      {"accountPasswordChanged", &AppLocalizations::accountPasswordChangedSignedOut},
      {"accountDeletionCancelled", &AppLocalizations::accountDeletionCancelled},
      {"accountDeletionInProgress", &AppLocalizations::accountDeletionInProgress},
      {"subscriptionSignInRequired", &AppLocalizations::accountSubscriptionSignInRequired},
      {"requestTimedOut", &AppLocalizations::requestTimedOut},
      {"backendUnavailable", &AppLocalizations::backendUnavailable},
      {"twoFactorCodeInvalid", &AppLocalizations::twoFactorCodeInvalid},
      {"twoFactorSetupExpired", &AppLocalizations::twoFactorSetupExpired},
      {"twoFactorAlreadyEnabled", &AppLocalizations::twoFactorAlreadyEnabled},
      {"twoFactorNotEnabled", &AppLocalizations::twoFactorNotEnabled},
      {"twoFactorEnabled", &AppLocalizations::twoFactorEnabledMessage},
      {"twoFactorDisabled", &AppLocalizations::twoFactorDisabledMessage},
      {"twoFactorRecoveryCodesRegenerated", &AppLocalizations::twoFactorRegenerateCodes},
  };
  if (result.messageKey) {
    for (const auto& [key, text] : kTexts) {
      if (*result.messageKey == key) return (l10n.*text)();
    }
  }
  // Reached when the result has no key or one that is not in the table.
  return l10n.accountRequestFailed();
}

void showAccountResult(Gtk::Widget& context, const AppLocalizations& l10n,
                       const AccountResult& result,
                       const std::optional<std::string>& successMessage) {
  AppOverlay* overlay = AppOverlay::of(context);
  // Without an overlay around the widget there is nowhere to show the message, so it is dropped.
  if (!overlay) return;
  // The success text is used only when the result is ok; a failed result goes by its message key
  // even if the caller passed one.
  const std::string text =
      result.ok && successMessage ? *successMessage : accountMessageFor(l10n, result);
  overlay->snackBars().show(SnackBar{.text = text});
}

}  // namespace quorvel::ui
