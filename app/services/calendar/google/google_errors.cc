/*
 * Turns error answers of Google or the token relay into exceptions, readable messages and the
 * failure shown to the user. describeGoogleErrorBody supplies the wording, also for googleRefusal,
 * while isGoogleAuthorizationLostBody checks the error code alone.
 */
#include "app/services/calendar/google/google_errors.h"

#include <utility>

#include "app/common/json.h"
#include "app/common/text/unicode_text.h"

namespace quorvel {

namespace {

std::string trimmedText(const OrderedJson& value) {
  return value.is_string() ? std::string(trimUnicode(value.get<std::string>())) : std::string();
}

}  // namespace

// The base class is initialised first, so the message is copied into what() before it is moved
// into message_. what() carries the type name and status; message() is the bare text.
GoogleRequestException::GoogleRequestException(int statusCode, std::string message)
    : std::runtime_error("GoogleRequestException(" + std::to_string(statusCode) + "): " + message),
      statusCode_(statusCode),
      message_(std::move(message)) {}

GoogleAuthorizationLostException::GoogleAuthorizationLostException(std::string message)
    : std::runtime_error("GoogleAuthorizationLostException: " + message),
      message_(std::move(message)) {}

// Takes the most specific non-blank text. An "error" of "invalid_grant" with the description
// "Token revoked" gives "Token revoked". An empty body, or JSON without usable text such as "[]",
// gives "HTTP 503" for status 503.
std::string describeGoogleErrorBody(std::string_view body, int status) {
  const std::string fallback = "HTTP " + std::to_string(status);
  const std::string_view text = trimUnicode(body);
  if (text.empty()) return fallback;
  const std::optional<OrderedJson> json = tryParseJson(text);
  // A body that is not JSON, such as a proxy's HTML page, is itself used as the message.
  if (!json) return calendarFailureOneLine(text);
  if (!json->is_object()) return fallback;
  if (const auto error = json->find("error"); error != json->end()) {
    if (error->is_object()) {
      if (const auto message = error->find("message"); message != error->end()) {
        if (std::string value = trimmedText(*message); !value.empty()) return value;
      }
    } else if (error->is_string()) {
      if (const auto description = json->find("error_description"); description != json->end()) {
        if (std::string value = trimmedText(*description); !value.empty()) return value;
      }
      if (std::string value = trimmedText(*error); !value.empty()) return value;
    }
  }
  if (const auto message = json->find("message"); message != json->end()) {
    if (std::string value = trimmedText(*message); !value.empty()) return value;
  }
  return fallback;
}

bool isGoogleAuthorizationLostBody(std::string_view body) {
  const std::optional<OrderedJson> json = tryParseJson(body);
  // An unreadable body does not count as lost authorization.
  if (!json || !json->is_object()) return false;
  const auto error = json->find("error");
  return error != json->end() && error->is_string() && error->get<std::string>() == "invalid_grant";
}

CalendarFailure googleRefusal(int status, std::string_view body, std::string accountName) {
  return CalendarFailure(CalendarFailureKind::refused, describeGoogleErrorBody(body, status),
                         std::nullopt, std::nullopt, std::nullopt, std::move(accountName));
}

}  // namespace quorvel
