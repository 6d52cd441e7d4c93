/*
 * Creates the guest and account owners and compares e-mails in normalised form, normalising the
 * stored one once at creation and the other at each comparison.
 */
#include "app/models/local_data_owner.h"

#include "app/common/text/unicode_text.h"

namespace quorvel {

const LocalDataOwner& LocalDataOwner::none() {
  static const LocalDataOwner kNone(false, std::nullopt);
  return kNone;
}

LocalDataOwner LocalDataOwner::account(std::optional<std::string_view> email) {
  std::optional<std::string> normalised;
  if (email) {
    std::string text = normalize(*email);
    // Blank text leaves an account without an e-mail, not the guest value.
    if (!text.empty()) normalised = std::move(text);
  }
  return LocalDataOwner(true, std::move(normalised));
}

std::string LocalDataOwner::normalize(std::string_view email) {
  return toLowerCase(trimUnicode(email));
}

bool LocalDataOwner::isAccountOf(std::optional<std::string_view> email) const {
  // An account without a recorded e-mail matches nothing, not even a missing one.
  return belongsToAccount_ && email_ && *email_ == normalize(email.value_or(""));
}

std::string LocalDataOwner::toString() const {
  if (!belongsToAccount_) return "LocalDataOwner.none()";
  return "LocalDataOwner.account(" + email_.value_or("unknown") + ")";
}

}  // namespace quorvel
