/*
 * Turns calendar failures and the results of sync, link and authorize calls into one localized
 * sentence for the user. The result functions look at the status first and hand any attached
 * CalendarFailure to calendarFailureMessage, so a failure reads the same wherever it came up.
 * Nothing here keeps state or changes its input; the texts come from the AppLocalizations passed
 * in, and a missing detail leads to a generic text, not to a sentence with a gap.
 */
#include "app/services/calendar/calendar_failure_message.h"

#include <cmath>

namespace quorvel {

// Rounds to the nearest whole megabyte, halves upward for positive sizes: 52,428,800 bytes gives
// "50 MB", 1,500,000 (about 1.43) gives "1 MB", and anything under 524,288 bytes gives "0 MB".
std::string formatByteLimit(int64_t bytes) {
  const auto megabytes = std::llround(static_cast<double>(bytes) / 1048576.0);
  return std::to_string(megabytes) + " MB";
}

std::string calendarFailureMessage(const AppLocalizations& l10n, const CalendarFailure& failure) {
  // The reason goes first because it is narrower than the kind: a refused failure with reason
  // googleNoCalendars gets the no-calendars text, and its English message is not shown.
  if (failure.reason()) {
    switch (*failure.reason()) {
      case CalendarFailureReason::feedUrlInvalid:
        return l10n.eventsCalendarFailureFeedUrlInvalid();
      case CalendarFailureReason::feedUrlNotHttps:
        return l10n.eventsCalendarFailureFeedUrlNotHttps();
      case CalendarFailureReason::feedUrlNotPublic:
        return l10n.eventsCalendarFailureFeedUrlNotPublic();
      case CalendarFailureReason::feedHttpStatus:
        // The text needs a number to fill in, so a failure without its status code ends here as
        // generic and does not go on to the kind.
        if (!failure.statusCode()) return l10n.eventsCalendarFailureGeneric();
        return l10n.eventsCalendarFailureFeedHttpStatus(std::to_string(*failure.statusCode()));
      case CalendarFailureReason::feedTooLarge:
        if (!failure.byteLimit()) return l10n.eventsCalendarFailureGeneric();
        return l10n.eventsCalendarFailureFeedTooLarge(formatByteLimit(*failure.byteLimit()));
      case CalendarFailureReason::feedNotCalendar:
        return l10n.eventsCalendarFailureFeedNotCalendar();
      case CalendarFailureReason::googleInvalidResponse:
        return l10n.eventsCalendarFailureGoogleInvalidResponse();
      case CalendarFailureReason::googleNoCalendars:
        return l10n.eventsCalendarFailureGoogleNoCalendars();
      case CalendarFailureReason::googleSignInFailed:
        return l10n.eventsCalendarFailureGoogleSignInFailed();
    }
  }
  switch (failure.kind()) {
    case CalendarFailureKind::authorizationLost:
      return l10n.eventsCalendarFailureAuthorizationLost(failure.accountName());
    case CalendarFailureKind::unreachable:
      return l10n.eventsCalendarFailureUnreachable();
    case CalendarFailureKind::refused:
      // The refusal's own message becomes part of the user's sentence, so an empty one takes the
      // generic text.
      if (failure.message().empty()) return l10n.eventsCalendarFailureGeneric();
      return l10n.eventsCalendarFailureRefused(failure.message());
    case CalendarFailureKind::targetUnavailable:
      return l10n.eventsCalendarFailureTargetUnavailable();
    case CalendarFailureKind::readOnly:
      return l10n.eventsCalendarFailureReadOnly();
    case CalendarFailureKind::writeFailed:
      return l10n.eventsCalendarFailureWriteFailed();
    case CalendarFailureKind::unknown:
      break;
  }
  return l10n.eventsCalendarFailureGeneric();
}

std::string calendarErrorMessage(const AppLocalizations& l10n, std::exception_ptr error) {
  try {
    // Rethrowing is how the type behind an exception_ptr is found out. A null pointer must not be
    // rethrown, so it skips to the same text as a foreign error.
    if (error) std::rethrow_exception(error);
  } catch (const CalendarFailure& failure) {
    return calendarFailureMessage(l10n, failure);
  } catch (...) {
  }
  return l10n.requestFailed();
}

std::string linkedCalendarSyncMessage(const AppLocalizations& l10n,
                                      const LinkedCalendarSyncResult& result,
                                      bool hasLinkedCalendars,
                                      bool hasCalendarsAwaitingAuthorization) {
  switch (result.status) {
    case LinkedCalendarSyncStatus::success:
      // A pass can succeed and still carry one calendar's failure; that failure is then shown in
      // place of the count.
      if (result.failure) return calendarFailureMessage(l10n, *result.failure);
      // The three counts become one number: 2 created, 1 updated and 3 deleted are told as 6.
      return l10n.eventsCalendarSyncResult(
          static_cast<int64_t>(result.created + result.updated + result.deleted));
    case LinkedCalendarSyncStatus::skipped:
      // The order matters when both flags are set: a readable calendar outranks an account that
      // still waits for authorization.
      if (hasLinkedCalendars) return l10n.eventsCalendarSyncWorking();
      if (hasCalendarsAwaitingAuthorization) return l10n.eventsCalendarSyncNeedsAuthorization();
      return l10n.eventsCalendarSyncNoCalendars();
    case LinkedCalendarSyncStatus::failed:
      break;
  }
  if (result.failure) return calendarFailureMessage(l10n, *result.failure);
  return l10n.eventsCalendarSyncFailed();
}

std::string calendarLinkResultMessage(const AppLocalizations& l10n,
                                      const CalendarLinkResult& result, bool isGoogleLink) {
  switch (result.status) {
    case CalendarLinkStatus::success:
      return isGoogleLink ? l10n.eventsCalendarLinkSuccessGoogle()
                          : l10n.eventsCalendarLinkSuccessIcal();
    case CalendarLinkStatus::redirected:
      return l10n.eventsCalendarLinkRedirected();
    case CalendarLinkStatus::cancelled:
      return l10n.eventsCalendarLinkCancelled();
    case CalendarLinkStatus::configurationMissing:
      return l10n.eventsCalendarLinkConfigurationMissing();
    case CalendarLinkStatus::accountRequired:
      return l10n.eventsCalendarLinkNeedsAccount();
    case CalendarLinkStatus::failed:
      break;
  }
  // Only the failed status gets here, because the other cases return above.
  if (result.failure) return calendarFailureMessage(l10n, *result.failure);
  return l10n.eventsCalendarFailureGeneric();
}

std::string calendarAuthorizeResultMessage(const AppLocalizations& l10n,
                                           const CalendarLinkResult& result,
                                           const LinkedCalendarAccount& authorizing) {
  if (result.status != CalendarLinkStatus::success) {
    // The Google flag chooses between success texts only, so it has no effect on the statuses
    // passed on here.
    return calendarLinkResultMessage(l10n, result, true);
  }
  // Compares ids, not names, to tell whether the signed-in account is the one asked for. The
  // mismatch text below names the account that was to be authorized.
  if (result.account && result.account->id == authorizing.id) {
    return l10n.eventsCalendarAuthorizeSuccess();
  }
  return l10n.eventsCalendarAuthorizeMismatch(authorizing.displayName);
}

}  // namespace quorvel
