#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/services/calendar/calendar_failure.h"

namespace quorvel {

// Google (or the token relay) answered with an error status.
class GoogleRequestException : public std::runtime_error {
 public:
  GoogleRequestException(int statusCode, std::string message);
  int statusCode() const { return statusCode_; }
  const std::string& message() const { return message_; }

 private:
  int statusCode_;
  std::string message_;
};

// Google no longer accepts the stored refresh token: the account must sign in again.
class GoogleAuthorizationLostException : public std::runtime_error {
 public:
  explicit GoogleAuthorizationLostException(std::string message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Google answered 401 to a read; the pass refreshes the token and reads once more.
class GoogleUnauthorizedException : public std::runtime_error {
 public:
  GoogleUnauthorizedException() : std::runtime_error("Google Calendar answered 401.") {}
};

// Google answered 410 to an incremental read: the calendar is read in full instead.
class GoogleExpiredSyncTokenException : public std::runtime_error {
 public:
  GoogleExpiredSyncTokenException() : std::runtime_error("Google Calendar sync token expired.") {}
};

// A one-line English description of an error answer of Google or of the token relay.
std::string describeGoogleErrorBody(std::string_view body, int status);
// The body is a JSON object whose "error" is "invalid_grant".
bool isGoogleAuthorizationLostBody(std::string_view body);
// An error answer as the failure the user is told about: refused, with Google's own message.
CalendarFailure googleRefusal(int status, std::string_view body, std::string accountName = {});

}  // namespace quorvel
