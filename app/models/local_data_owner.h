#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel {

// Whom the local data belongs to: no account (guest data) or an account, known by its normalised
// e-mail when one was recorded.
class LocalDataOwner {
 public:
  // The unowned value.
  static const LocalDataOwner& none();
  // An account value; the e-mail is normalised, and kept only when that leaves text.
  static LocalDataOwner account(std::optional<std::string_view> email);

  // Trimmed at both ends and lower-cased (the same on every locale).
  static std::string normalize(std::string_view email);

  bool belongsToAccount() const { return belongsToAccount_; }
  const std::optional<std::string>& email() const { return email_; }

  // True only for an account value with an e-mail equal to `email` normalised (none counts as the
  // empty text).
  bool isAccountOf(std::optional<std::string_view> email) const;

  // "LocalDataOwner.none()" or "LocalDataOwner.account(<e-mail or unknown>)".
  std::string toString() const;

  friend bool operator==(const LocalDataOwner&, const LocalDataOwner&) = default;

 private:
  LocalDataOwner(bool belongsToAccount, std::optional<std::string> email)
      : belongsToAccount_(belongsToAccount), email_(std::move(email)) {}

  bool belongsToAccount_;
  std::optional<std::string> email_;
};

}  // namespace quorvel
