#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/cancellation.h"
#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/models/event_item.h"
#include "app/models/imported_calendar_event_record.h"
#include "app/models/linked_calendar.h"
#include "app/services/calendar/calendar_failure.h"
#include "app/services/calendar/google/google_calendar_api.h"
#include "app/services/calendar/google/google_oauth_desktop.h"
#include "app/services/calendar/google/google_token_relay.h"
#include "app/services/calendar/ical_feed_reader.h"
#include "app/services/calendar/imported_events_store.h"

namespace quorvel {

class HttpClient;

using CalendarAccountList = std::vector<std::shared_ptr<const LinkedCalendarAccount>>;

enum class LinkedCalendarSyncStatus { success, skipped, failed };

// The outcome of a linked-calendar pass. A success may carry the failure of one calendar.
struct LinkedCalendarSyncResult {
  LinkedCalendarSyncStatus status = LinkedCalendarSyncStatus::skipped;
  size_t created = 0;
  size_t updated = 0;
  size_t deleted = 0;
  // Accounts whose device state changed in the pass, in the order they were read.
  std::vector<LinkedCalendarAccount> changedAccounts;
  std::optional<CalendarFailure> failure;
};

enum class CalendarLinkStatus {
  success,
  redirected,
  cancelled,
  configurationMissing,
  accountRequired,
  failed,
};

struct CalendarLinkResult {
  CalendarLinkStatus status = CalendarLinkStatus::failed;
  // On success: the new or renewed account, not stored yet.
  std::optional<LinkedCalendarAccount> account;
  // On failed.
  std::optional<CalendarFailure> failure;
};

enum class ExternalCalendarMutationStatus { success, unsupported, failed };

// The outcome of a write to a linked calendar. Nothing local has changed yet.
struct ExternalCalendarMutationResult {
  ExternalCalendarMutationStatus status = ExternalCalendarMutationStatus::unsupported;
  // On success: the account as used, with a token refreshed on the way.
  std::optional<LinkedCalendarAccount> account;
  // On success of a create or an update, when Google's event could be read.
  std::optional<ImportedCalendarEventRecord> record;
  std::optional<CalendarFailure> failure;
};

// Where the Google work goes. Tests point everything at a server on this machine.
struct GoogleCalendarSettings {
  // Null: the desktop sign-in with the build's client id.
  std::shared_ptr<GoogleCalendarAuthService> auth;
  // Null: the backend's relay over the service's client.
  std::shared_ptr<GoogleTokenRelay> relay;
  std::string apiBaseUrl = GoogleCalendarApi::kDefaultBaseUrl;
};

// Reads linked calendars into the imported-event store, links Google accounts, subscribes to
// feeds and writes events to Google. It stores no account itself: it works on the caller's list
// and gives new copies back.
class CalendarIntegrationsService {
 public:
  // Null client: the process-wide one of each call's time.
  explicit CalendarIntegrationsService(std::shared_ptr<HttpClient> client = nullptr,
                                       IcalFeedReadOptions feedOptions = {},
                                       GoogleCalendarSettings google = {});

  // Reads every selected calendar of every account readable here, one after another, and merges
  // what it read. Never stores accounts. Once `cancel` is set nothing more is read or merged and
  // the pass ends with OperationCancelled.
  Task<LinkedCalendarSyncResult> syncLinkedCalendars(CalendarAccountList accounts,
                                                     ImportedEventsStore& store,
                                                     CancellationToken cancel = {});
  // Every failure comes back as a failed result.
  Task<CalendarLinkResult> addICalendarFeed(CalendarAccountList accounts, std::string name,
                                            std::string url);
  // Signs in with Google and builds the account from its whole calendar list. Never throws.
  Task<CalendarLinkResult> linkGoogleAccount(CalendarAccountList accounts);
  // A sign-in that returned through a redirect: never on the desktop.
  Task<std::optional<CalendarLinkResult>> completePendingGoogleLinkIfPresent(
      CalendarAccountList accounts);

  // Writes to a writable Google calendar; never throws, never retried.
  Task<ExternalCalendarMutationResult> createExternalEvent(LinkedCalendarAccount account,
                                                           LinkedCalendar calendar,
                                                           GoogleEventFields event);
  Task<ExternalCalendarMutationResult> updateExternalEvent(LinkedCalendarAccount account,
                                                           LinkedCalendar calendar,
                                                           EventItem event);
  Task<ExternalCalendarMutationResult> deleteExternalEvent(LinkedCalendarAccount account,
                                                           LinkedCalendar calendar,
                                                           EventItem event);

  const GoogleTokenRelay& relay() const { return *relay_; }

 private:
  std::shared_ptr<HttpClient> client() const;
  Task<CalendarLinkResult> buildGoogleAccount(GoogleOAuthTokens tokens,
                                              CalendarAccountList accounts);
  Task<ExternalCalendarMutationResult> writeEvent(LinkedCalendarAccount account,
                                                  LinkedCalendar calendar, std::string method,
                                                  std::vector<std::string> segments,
                                                  std::optional<OrderedJson> body);

  std::shared_ptr<HttpClient> client_;
  IcalFeedReadOptions feedOptions_;
  std::shared_ptr<GoogleTokenRelay> relay_;
  std::shared_ptr<GoogleCalendarAuthService> auth_;
  GoogleCalendarApi google_;
};

// The link outcome of a sign-in that did not succeed.
CalendarLinkResult calendarLinkResultOf(const GoogleOAuthResult& signIn);

}  // namespace quorvel
