#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/common/time/date_time.h"

namespace quorvel {

// What an account reply says of a deletion the server has scheduled: none when the reply does
// not name one ("deletion_scheduled_at" absent); a null date when it names none, or one that does
// not read; else the date.
using ReportedDeletion = std::optional<std::optional<DateTime>>;

// The outcome of one sign-in or session call: a plain value.
struct AuthResult {
  // The call succeeded and its reply was valid.
  bool ok = false;
  // On failure the call's error key; "twoFactorRequired" on a two-factor challenge.
  std::optional<std::string> messageKey;
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> token;
  // "Bearer" when a session reply names none.
  std::optional<std::string> tokenType;
  // Status of a refused call; none for time-outs, unreachable servers and invalid replies.
  std::optional<int> statusCode;
  std::optional<std::string> twoFactorChallengeToken;
  bool hasPassword = true;
  std::optional<std::string> registrationToken;
  ReportedDeletion deletionScheduledAt;

  static AuthResult failure(std::string messageKey, std::optional<int> statusCode = std::nullopt) {
    AuthResult result;
    result.messageKey = std::move(messageKey);
    result.statusCode = statusCode;
    return result;
  }

  bool operator==(const AuthResult&) const = default;
};

}  // namespace quorvel
