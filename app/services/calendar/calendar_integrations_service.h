#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/models/linked_calendar.h"
#include "app/services/calendar/calendar_failure.h"
#include "app/services/calendar/ical_feed_reader.h"

namespace quorvel {

class EventsRepository;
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

// Reads linked calendars into the imported-event store and subscribes to feeds. It stores no
// account itself: it works on the caller's list and gives new copies back. Feeds are read here;
// an account of another kind is counted but not read.
class CalendarIntegrationsService {
 public:
  // Null client: the process-wide one of each call's time.
  explicit CalendarIntegrationsService(std::shared_ptr<HttpClient> client = nullptr,
                                       IcalFeedReadOptions feedOptions = {});

  // Reads every selected calendar of every account readable here, one after another, and merges
  // what it read. Never stores accounts.
  Task<LinkedCalendarSyncResult> syncLinkedCalendars(CalendarAccountList accounts,
                                                     EventsRepository& repository);
  // Every failure comes back as a failed result.
  Task<CalendarLinkResult> addICalendarFeed(CalendarAccountList accounts, std::string name,
                                            std::string url);

 private:
  std::shared_ptr<HttpClient> client() const;

  std::shared_ptr<HttpClient> client_;
  IcalFeedReadOptions feedOptions_;
};

}  // namespace quorvel
