#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/common/json.h"
#include "app/common/time/date_time.h"

namespace quorvel {

// The two-factor state of the signed-in account.
class TwoFactorStatus {
 public:
  TwoFactorStatus(bool enabled, std::optional<DateTime> confirmedAt, int64_t recoveryCodesRemaining,
                  bool promptDue)
      : enabled_(enabled),
        confirmedAt_(confirmedAt),
        recoveryCodesRemaining_(recoveryCodesRemaining),
        promptDue_(promptDue) {}

  // Off, never confirmed, no recovery codes, no prompt.
  static const TwoFactorStatus& disabled();

  // From the server's two-factor reply. Only the JSON value true turns a flag on; "confirmed_at"
  // counts when it is an ISO-8601 text as it stands (shown in local time); a numeric
  // "recovery_codes_remaining" is cut to its whole part. Anything else falls back to the disabled
  // values; never throws.
  static TwoFactorStatus fromJson(const OrderedJson& json);

  bool enabled() const { return enabled_; }
  const std::optional<DateTime>& confirmedAt() const { return confirmedAt_; }
  int64_t recoveryCodesRemaining() const { return recoveryCodesRemaining_; }
  bool promptDue() const { return promptDue_; }

  TwoFactorStatus copyWith(std::optional<bool> promptDue,
                           std::optional<int64_t> recoveryCodesRemaining = std::nullopt) const;

  friend bool operator==(const TwoFactorStatus&, const TwoFactorStatus&) = default;

 private:
  bool enabled_;
  std::optional<DateTime> confirmedAt_;
  int64_t recoveryCodesRemaining_;
  bool promptDue_;
};

// An authenticator setup the server has started.
class TwoFactorSetup {
 public:
  TwoFactorSetup(std::string secret, std::string otpauthUrl)
      : secret_(std::move(secret)), otpauthUrl_(std::move(otpauthUrl)) {}

  const std::string& secret() const { return secret_; }
  // The enrolment address, shown as a QR code.
  const std::string& otpauthUrl() const { return otpauthUrl_; }

  // The secret in groups of four characters separated by single blanks, for typing it into an
  // authenticator app; nothing else is changed.
  std::string groupedSecret() const;

  friend bool operator==(const TwoFactorSetup&, const TwoFactorSetup&) = default;

 private:
  std::string secret_;
  std::string otpauthUrl_;
};

// The user's answer to the offer of two-factor setup; it travels by its name.
enum class TwoFactorPromptAnswer { later, never };

// "later", "never".
std::string_view twoFactorPromptAnswerName(TwoFactorPromptAnswer answer);

}  // namespace quorvel
