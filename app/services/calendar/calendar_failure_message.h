#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/services/calendar/calendar_failure.h"
#include "app/services/calendar/calendar_integrations_service.h"

namespace quorvel {

// What the user is told about a calendar failure: the reason decides, else the kind.
std::string calendarFailureMessage(const AppLocalizations& l10n, const CalendarFailure& failure);
// Any error of a calendar operation; an error that is not a calendar failure gets the generic
// "something went wrong" text.
std::string calendarErrorMessage(const AppLocalizations& l10n, std::exception_ptr error);
// Whole megabytes of 1,048,576 bytes: "50 MB".
std::string formatByteLimit(int64_t bytes);

// The outcome of a linked-calendar pass. For a skipped pass: whether some calendar is readable
// here, and whether some account still waits for authorization on this device.
std::string linkedCalendarSyncMessage(const AppLocalizations& l10n,
                                      const LinkedCalendarSyncResult& result,
                                      bool hasLinkedCalendars,
                                      bool hasCalendarsAwaitingAuthorization);
std::string calendarLinkResultMessage(const AppLocalizations& l10n,
                                      const CalendarLinkResult& result, bool isGoogleLink);
// A sign-in with another Google account than the one to authorize links that one instead.
std::string calendarAuthorizeResultMessage(const AppLocalizations& l10n,
                                           const CalendarLinkResult& result,
                                           const LinkedCalendarAccount& authorizing);

}  // namespace quorvel
