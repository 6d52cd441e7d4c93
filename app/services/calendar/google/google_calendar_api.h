#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/time/date_time.h"
#include "app/models/imported_calendar_event_record.h"
#include "app/models/linked_calendar.h"
#include "app/services/calendar/google/google_answer.h"

namespace quorvel {

class HttpClient;

// What one read of a Google calendar gave.
struct GoogleCalendarChanges {
  std::vector<ImportedCalendarEventRecord> records;
  std::set<std::string> deletedIds;
  // account id | calendar id | series id
  std::set<std::string> cancelledSeriesKeys;
  std::optional<std::string> nextSyncToken;
  bool isFullRead = true;
};

// The fields of an event that are written to Google.
struct GoogleEventFields {
  std::string name;
  std::string summary;
  std::string description;
  DateTime startAt;
  DateTime endAt;
  bool isAllDay = false;
  std::vector<int64_t> reminderMinutes;
  std::vector<std::string> participantEmails;
  std::string meetingUrl;
};

// Google Calendar API v3 over one HTTP client. The base address is injectable so that tests talk
// to a server on this machine.
class GoogleCalendarApi {
 public:
  static constexpr const char* kDefaultBaseUrl = "https://www.googleapis.com/";
  static constexpr std::chrono::seconds kRequestTimeout{30};
  static constexpr int kPageSize = 2500;

  // Null client: the process-wide one at each call.
  explicit GoogleCalendarApi(std::shared_ptr<HttpClient> client = nullptr,
                             std::string baseUrl = kDefaultBaseUrl);

  // The address of the segments under "calendar/v3", each percent-encoded on its own.
  std::string uri(const std::vector<std::string>& segments,
                  const std::vector<std::pair<std::string, std::string>>& query = {}) const;

  Task<GoogleAnswer> send(std::string method, std::string url, std::string accessToken,
                          std::optional<std::string> body = std::nullopt) const;

  // One read, over all pages. Throws GoogleUnauthorizedException on 401,
  // GoogleExpiredSyncTokenException on 410 to an incremental read, GoogleRequestException on any
  // other error status.
  Task<GoogleCalendarChanges> fetchEvents(const LinkedCalendarAccount& account,
                                          const LinkedCalendar& calendar, DateTime rangeStart,
                                          DateTime rangeEnd, std::string syncToken) const;
  // Incrementally when the calendar's cursor covers the inner window, else in full over the read
  // window; an expired cursor falls back to a full read.
  Task<GoogleCalendarChanges> readCalendar(const LinkedCalendarAccount& account,
                                           const LinkedCalendar& calendar, DateTime innerStart,
                                           DateTime innerEnd, DateTime readStart,
                                           DateTime readEnd) const;
  // Every item of the calendar list, following its pages.
  Task<GoogleAnswer> calendarListPage(const std::string& accessToken,
                                      const std::string& pageToken) const;

 private:
  std::shared_ptr<HttpClient> client_;
  std::string baseUrl_;
};

// Every byte but letters, digits and "-._~" as %XX.
std::string googlePercentEncoded(std::string_view text);

// One Google event as an imported record; none when it is cancelled or cannot be converted.
std::optional<ImportedCalendarEventRecord> mapGoogleEvent(const LinkedCalendar& calendar,
                                                          const OrderedJson& event,
                                                          const std::string& accountId);
// The external id of a cancelled event, and the series id a cancellation ends.
std::optional<std::string> googleCancelledEventId(const LinkedCalendar& calendar,
                                                  const OrderedJson& event,
                                                  const std::string& accountId);
std::optional<std::string> googleCancelledSeriesId(const OrderedJson& event);
std::string googleMeetingUrl(const OrderedJson& event);

// The event body: a create leaves empty optional keys out, a patch sends them as null.
OrderedJson buildGoogleEventPayload(const GoogleEventFields& event, bool forPatch);
// "YYYY-MM-DD" of the local date.
std::string formatGoogleAllDayDate(const DateTime& value);
// UTC, milliseconds, final "Z".
std::string formatGoogleInstant(const DateTime& value);

// The calendar with the cursor of this read: a read without a token clears the cursor.
LinkedCalendar calendarWithSyncState(const LinkedCalendar& calendar,
                                     const GoogleCalendarChanges& changes,
                                     const DateTime& readStart, const DateTime& readEnd);

}  // namespace quorvel
