#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

enum class CalendarFailureKind {
  authorizationLost,
  unreachable,
  refused,
  targetUnavailable,
  readOnly,
  writeFailed,
  unknown,
};

enum class CalendarFailureReason {
  feedUrlInvalid,
  feedUrlNotHttps,
  feedUrlNotPublic,
  feedHttpStatus,
  feedTooLarge,
  feedNotCalendar,
  googleInvalidResponse,
  googleNoCalendars,
  googleSignInFailed,
};

// What calendar work tells the user about a failure, without the raw error: a kind and reason for
// the localized message, and an English detail for the debug log. Thrown as it is.
class CalendarFailure : public std::runtime_error {
 public:
  explicit CalendarFailure(CalendarFailureKind kind, std::string message = {},
                           std::optional<CalendarFailureReason> reason = {},
                           std::optional<int> statusCode = {},
                           std::optional<int64_t> byteLimit = {}, std::string accountName = {});

  // Any error of calendar work, classified; a failure without an account name takes the given one.
  static CalendarFailure of(std::exception_ptr error, const std::string& accountName = {});

  CalendarFailureKind kind() const { return kind_; }
  const std::optional<CalendarFailureReason>& reason() const { return reason_; }
  const std::optional<int>& statusCode() const { return statusCode_; }
  const std::optional<int64_t>& byteLimit() const { return byteLimit_; }
  const std::string& accountName() const { return accountName_; }
  const std::string& message() const { return message_; }

 private:
  CalendarFailureKind kind_;
  std::optional<CalendarFailureReason> reason_;
  std::optional<int> statusCode_;
  std::optional<int64_t> byteLimit_;
  std::string accountName_;
  std::string message_;
};

// The first line of an error text, trimmed, without a leading "Exception: ", cut to 160 bytes.
std::string calendarFailureOneLine(std::string_view text);

}  // namespace quorvel
