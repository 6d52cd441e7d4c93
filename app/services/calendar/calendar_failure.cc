/*
 * Turns any exception raised by calendar work into one CalendarFailure holding a kind, an optional
 * reason and a message. CalendarFailure::of rethrows the stored exception and picks the kind by
 * its type, while the helpers above it shorten foreign texts and build the what() string. A
 * failure that is already a CalendarFailure keeps its classification and at most gains an account
 * name.
 */
#include "app/services/calendar/calendar_failure.h"

#include <string_view>

#include "app/common/debug_log.h"
#include "app/services/calendar/google/google_errors.h"
#include "app/services/calendar/ical_feed_reader.h"
#include "app/services/http/http_client.h"

namespace quorvel {

namespace {

std::string_view kindName(CalendarFailureKind kind) {
  switch (kind) {
    case CalendarFailureKind::authorizationLost:
      return "authorizationLost";
    case CalendarFailureKind::unreachable:
      return "unreachable";
    case CalendarFailureKind::refused:
      return "refused";
    case CalendarFailureKind::targetUnavailable:
      return "targetUnavailable";
    case CalendarFailureKind::readOnly:
      return "readOnly";
    case CalendarFailureKind::writeFailed:
      return "writeFailed";
    case CalendarFailureKind::unknown:
      return "unknown";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "unknown";
}

// The result is a view into the caller's text, so it must not outlive it; a text of blanks only
// becomes empty.
std::string_view trimmedMessage(std::string_view text) {
  while (!text.empty() && std::string_view(" \t\r\n\f\v").find(text.front()) != text.npos) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::string_view(" \t\r\n\f\v").find(text.back()) != text.npos) {
    text.remove_suffix(1);
  }
  return text;
}

// The first line of an error text, at most 160 bytes (a character is never cut in two).
std::string oneLine(std::string_view text) {
  text = trimmedMessage(text);
  // The first trim has removed leading line breaks, so this cut cannot yield an empty first line
  // from a text that has content further down.
  text = trimmedMessage(text.substr(0, text.find_first_of("\r\n")));
  if (text.starts_with("Exception: ")) text.remove_prefix(11);
  if (text.size() <= 160) return std::string(text);
  // 157 bytes plus the three dots make 160. The loop steps back over UTF-8 continuation bytes:
  // with a three-byte character at bytes 156 to 158, cut moves from 157 to 156 and the whole
  // character is dropped.
  size_t cut = 157;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

CalendarFailureReason reasonOf(IcalFeedFailureReason reason) {
  switch (reason) {
    case IcalFeedFailureReason::feedUrlInvalid:
      return CalendarFailureReason::feedUrlInvalid;
    case IcalFeedFailureReason::feedUrlNotHttps:
      return CalendarFailureReason::feedUrlNotHttps;
    case IcalFeedFailureReason::feedUrlNotPublic:
      return CalendarFailureReason::feedUrlNotPublic;
    case IcalFeedFailureReason::feedHttpStatus:
      return CalendarFailureReason::feedHttpStatus;
    case IcalFeedFailureReason::feedTooLarge:
      return CalendarFailureReason::feedTooLarge;
    case IcalFeedFailureReason::feedNotCalendar:
      return CalendarFailureReason::feedNotCalendar;
  }
  return CalendarFailureReason::feedNotCalendar;
}

// Kind refused with the message "no access" gives "CalendarFailure(refused: no access)"; an empty
// message leaves out the colon.
std::string textOf(CalendarFailureKind kind, const std::string& message) {
  std::string text = "CalendarFailure(" + std::string(kindName(kind));
  if (!message.empty()) text += ": " + message;
  return text + ")";
}

}  // namespace

std::string calendarFailureOneLine(std::string_view text) { return oneLine(text); }

// The base class is initialised before the members, so textOf still reads the full message before
// it is moved into message_.
CalendarFailure::CalendarFailure(CalendarFailureKind kind, std::string message,
                                 std::optional<CalendarFailureReason> reason,
                                 std::optional<int> statusCode, std::optional<int64_t> byteLimit,
                                 std::string accountName)
    : std::runtime_error(textOf(kind, message)),
      kind_(kind),
      reason_(reason),
      statusCode_(statusCode),
      byteLimit_(byteLimit),
      accountName_(std::move(accountName)),
      message_(std::move(message)) {}

// The error must not be null, as std::rethrow_exception requires. Handlers are tried from top to
// bottom, so the std::exception one has to stay below CalendarFailure, which derives from it.
CalendarFailure CalendarFailure::of(std::exception_ptr error, const std::string& accountName) {
  try {
    std::rethrow_exception(error);
  } catch (const CalendarFailure& failure) {
    // The first account name recorded wins; a later call with another name does not replace it.
    if (!failure.accountName_.empty() || accountName.empty()) return failure;
    // Works on a copy because the caught object is const and may be shared with other holders of
    // the exception pointer.
    CalendarFailure named = failure;
    named.accountName_ = accountName;
    return named;
  } catch (const GoogleAuthorizationLostException& lost) {
    return CalendarFailure(CalendarFailureKind::authorizationLost, lost.message(), std::nullopt,
                           std::nullopt, std::nullopt, accountName);
  } catch (const GoogleRequestException& refused) {
    return CalendarFailure(CalendarFailureKind::refused, refused.message(), std::nullopt,
                           std::nullopt, std::nullopt, accountName);
  } catch (const IcalFeedError& feed) {
    // The feed's own texts never hold its address.
    return CalendarFailure(CalendarFailureKind::refused, feed.what(), reasonOf(feed.reason()),
                           feed.statusCode(), feed.byteLimit(), accountName);
  } catch (const HttpError& http) {
    if (http.kind() == HttpError::Kind::kRefused) {
      // A connection to an address that is not public, or a redirect off https.
      return CalendarFailure(CalendarFailureKind::refused, oneLine(http.what()),
                             CalendarFailureReason::feedUrlNotPublic, std::nullopt, std::nullopt,
                             accountName);
    }
    // Every other kind of HttpError counts as unreachable, without a reason.
    return CalendarFailure(CalendarFailureKind::unreachable, oneLine(http.what()), std::nullopt,
                           std::nullopt, std::nullopt, accountName);
  } catch (const std::exception& other) {
    // The log gets the full text, whereas the failure keeps only its shortened first line.
    debugLog("calendar request failed: " + std::string(other.what()));
    return CalendarFailure(CalendarFailureKind::unknown, oneLine(other.what()), std::nullopt,
                           std::nullopt, std::nullopt, accountName);
  } catch (...) {
    debugLog("calendar request failed: unknown error");
    // Nothing can be read from a thrown value of unknown type, so the message stays empty.
    return CalendarFailure(CalendarFailureKind::unknown, {}, std::nullopt, std::nullopt,
                           std::nullopt, accountName);
  }
}

}  // namespace quorvel
